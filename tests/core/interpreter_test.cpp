#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interpreter.hpp"
#include "core/text.hpp"

namespace kestrune {
namespace {

// The environment of these cases: looked up ignoring ASCII letter case, as the system does.
bool in_environment(std::u16string_view name) {
  static const std::vector<std::u16string> defined{u"OS", u"USERNAME", u"ПУТЬ", u"\\50", u"=::"};
  for (const std::u16string& known : defined) {
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
      same = upper(known[i]) == upper(name[i]);
    }
    if (same) return true;
  }
  return false;
}

// Seen with Wine 8's cmd (/D /V:OFF /C echo "..."): %OS% and %os% expand; %%, %UNDEFINED%
// and 100%\50% stay; "%UNDEF%OS%" gives "%UNDEFWindows_NT", so a closing % opens the next
// pair; %CD%, %RANDOM%, %ERRORLEVEL% and %PROMPT% expand without being in the environment.
// Wine leaves %OS:~1%, %OS:W=X%, %=C:%, %=ExitCode% and %__CD__% alone, which Windows' cmd
// expands; the rule refuses them for Windows' sake.
TEST(InterpreterQuoting, RefusesExactlyWhatCmdWouldChange) {
  struct Case {
    std::u16string text;
    QuotingProblem problem;
  };
  const Case cases[] = {
      // Read literally inside quotes (delayed expansion is off).
      {u"C:\\Games & Tools (x86)\\K^!;=,", QuotingProblem::none},
      {u"C:\\Игры\\Kestrune", QuotingProblem::none},
      {u"C:\\P\\100%\\50", QuotingProblem::none},
      {u"C:\\P\\100%\\60%", QuotingProblem::none},  // "\60" names nothing
      {u"C:\\P\\%UNDEFINED%\\K", QuotingProblem::none},
      {u"C:\\P\\%%\\K", QuotingProblem::none},
      {u"C:\\P\\%:~1%\\K", QuotingProblem::none},  // no name before the colon
      {u"C:\\P\\% OS%\\K", QuotingProblem::none},  // " OS" is another name
      {u"C:\\P\\%OS", QuotingProblem::none},
      {u"C:\\P\\\x7F\\K", QuotingProblem::none},  // DEL is a character like any other
      {u"", QuotingProblem::none},
      // Named variables, in every form cmd expands.
      {u"C:\\P\\%OS%\\K", QuotingProblem::variable},
      {u"C:\\P\\a%os%b", QuotingProblem::variable},
      {u"C:\\P\\%UserName%", QuotingProblem::variable},
      {u"C:\\P\\%путь%", QuotingProblem::none},  // the lookup here folds ASCII letters only
      {u"C:\\P\\%ПУТЬ%", QuotingProblem::variable},
      {u"C:\\P\\100%\\50%", QuotingProblem::variable},  // when "\50" is defined, it is replaced
      {u"C:\\P\\%OS:~1%", QuotingProblem::variable},
      {u"C:\\P\\%OS:Win=X%", QuotingProblem::variable},
      {u"C:\\P\\%=::%", QuotingProblem::variable},
      // A closing % can open the next pair.
      {u"C:\\P\\%UNDEFINED%OS%", QuotingProblem::variable},
      {u"C:\\P\\%a%b%OS%", QuotingProblem::variable},
      // Defined by cmd itself, whatever the environment holds.
      {u"C:\\P\\%CD%", QuotingProblem::variable},
      {u"C:\\P\\%random%", QuotingProblem::variable},
      {u"C:\\P\\%ErrorLevel%", QuotingProblem::variable},
      {u"C:\\P\\%CMDCMDLINE:~0,1%", QuotingProblem::variable},
      {u"C:\\P\\%__APPDIR__%", QuotingProblem::variable},
      {u"C:\\P\\%=ExitCode%", QuotingProblem::variable},
      {u"C:\\P\\%=c:%", QuotingProblem::variable},
      {u"C:\\P\\%PROMPT%", QuotingProblem::variable},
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
    EXPECT_EQ(interpreter_quoting_problem(c.text, in_environment), c.problem) << utf16_to_utf8(c.text);
  }
}

}  // namespace
}  // namespace kestrune
