#pragma once
// What the command interpreter (cmd) does to a path written inside double quotes.
//
// Inside quotes cmd leaves spaces, &, |, <, >, ^, (, ) and any letter alone, and with delayed
// expansion off (/V:OFF) it leaves ! alone too. Three things still reach it: a double quote
// ends the quoting; a control character can end the line; and its percent expansion, which
// quotes do not stop, replaces %NAME% (also %NAME:~1,2% and %NAME:a=b%) when NAME is a
// variable it knows, letter case ignored. A % pair naming no such variable stays as it is.

#include <functional>
#include <string_view>

namespace kestrune {

enum class QuotingProblem {
  none,
  double_quote,       // ends the quoted text early; the rest would run as commands
  control_character,  // NUL and U+0001..U+001F: a line feed ends the command
  variable,           // a %NAME% pair that cmd would replace by a value
};

// Whether cmd defines `name` itself when the environment does not: its dynamic variables
// (CD, DATE, TIME, RANDOM, ERRORLEVEL, ...), the "=ExitCode" pair, the per-drive current
// folders ("=C:"), and PROMPT, which it sets at start. ASCII letter case ignored.
bool interpreter_defines(std::u16string_view name);

// Whether cmd reads `text` inside double quotes as it is, given `in_environment`, which
// answers whether a name is defined in the environment cmd is given (ignoring letter case,
// as the system's own lookup does). Every pair of neighbouring % signs is checked, the name
// being the text between them, or its part before the first colon for the substring and
// substitution forms; so a pair that cmd would skip over is refused too, never the other
// way round.
QuotingProblem interpreter_quoting_problem(std::u16string_view text,
                                           const std::function<bool(std::u16string_view)>& in_environment);

}  // namespace kestrune
