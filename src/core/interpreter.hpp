#pragma once
// What the command interpreter (cmd) does to a text written inside double quotes.
//
// Inside quotes cmd leaves spaces, &, |, <, >, ^, (, ) and any letter alone, and with delayed
// expansion off (/V:OFF) it leaves ! alone too. Two things still reach it: a double quote ends
// the quoting, and a control character can end the line. Its percent expansion, which quotes do
// not stop, is kept away from the text by never writing the text into the command line: it goes
// into the interpreter's environment, and the command names it by a variable of the program's
// own ("%KESTRUNE_TARGET%"). cmd replaces percent pairs in one pass, so the value's own %
// signs reach the command as they are.

#include <string_view>

namespace kestrune {

enum class QuotingProblem {
  none,
  double_quote,       // ends the quoted text early; the rest would run as commands
  control_character,  // NUL and U+0001..U+001F: a line feed ends the command
};

// Whether cmd reads `text`, expanded from a variable inside double quotes, as it is.
QuotingProblem interpreter_quoting_problem(std::u16string_view text);

}  // namespace kestrune
