#include <gtest/gtest.h>

#include <string>

#include "core/interpreter.hpp"
#include "core/text.hpp"

namespace kestrune {
namespace {

// Texts reach cmd through a variable, so percent signs are no problem any more: only what ends
// the quoted text or the line is refused.
TEST(InterpreterQuoting, RefusesOnlyQuotesAndControlCharacters) {
  struct Case {
    std::u16string text;
    QuotingProblem problem;
  };
  const Case cases[] = {
      // Read literally inside quotes (delayed expansion is off).
      {u"C:\\Games & Tools (x86)\\K^!;=,", QuotingProblem::none},
      {u"C:\\Игры\\Kestrune", QuotingProblem::none},
      {u"C:\\P\\%OS%\\K", QuotingProblem::none},
      {u"C:\\P\\%USERNAME%%TEMP%\\K", QuotingProblem::none},
      {u"C:\\P\\100%\\50%", QuotingProblem::none},
      {u"C:\\P\\%CD%\\%=c:%\\%OS:~1%", QuotingProblem::none},
      {u"C:\\P\\\x7F\\K", QuotingProblem::none},  // DEL is a character like any other
      {u"", QuotingProblem::none},
      // Quotes and control characters, whatever else the text holds.
      {u"C:\\K\" & rmdir /s /q \"C:\\Users", QuotingProblem::double_quote},
      {u"C:\\K\"%OS%", QuotingProblem::double_quote},
      {u"C:\\K\nformat", QuotingProblem::control_character},
      {u"C:\\K\r", QuotingProblem::control_character},
      {u"C:\\K\t", QuotingProblem::control_character},
      {u"C:\\K\x1F", QuotingProblem::control_character},
      {std::u16string(u"C:\\K\0x", 5), QuotingProblem::control_character},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interpreter_quoting_problem(c.text), c.problem) << utf16_to_utf8(c.text);
  }
}

}  // namespace
}  // namespace kestrune
