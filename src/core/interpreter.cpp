/*
 * Classifies a text for use inside cmd's double quotes: a double quote first, then any unit below
 * U+0020, else none.
 */
#include "core/interpreter.hpp"

#include <algorithm>

namespace kestrune {

QuotingProblem interpreter_quoting_problem(std::u16string_view text) {
  if (text.find(u'"') != std::u16string_view::npos) return QuotingProblem::double_quote;
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20; })) {
    return QuotingProblem::control_character;
  }
  return QuotingProblem::none;
}

}  // namespace kestrune
