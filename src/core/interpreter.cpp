#include "core/interpreter.hpp"

#include <algorithm>
#include <array>

namespace kestrune {
namespace {

char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool equal_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
  const auto same = [](char16_t x, char16_t y) { return ascii_upper(x) == ascii_upper(y); };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

bool interpreter_defines(std::u16string_view name) {
  // Its dynamic variables, the exit code pair, and PROMPT, which it sets when it starts.
  static constexpr std::array<std::u16string_view, 13> kOwn{
      u"CD",         u"DATE",          u"TIME",       u"RANDOM",
      u"ERRORLEVEL", u"CMDEXTVERSION", u"CMDCMDLINE", u"HIGHESTNUMANODENUMBER",
      u"__APPDIR__", u"__CD__",        u"=ExitCode",  u"=ExitCodeAscii",
      u"PROMPT",
  };
  const auto same = [&](std::u16string_view own) { return equal_ignoring_ascii_case(own, name); };
  if (std::any_of(kOwn.begin(), kOwn.end(), same)) return true;
  // "=C:": the current folder of a drive, which cmd keeps in its environment.
  return name.size() == 3 && name[0] == u'=' && is_ascii_letter(name[1]) && name[2] == u':';
}

QuotingProblem interpreter_quoting_problem(std::u16string_view text,
                                           const std::function<bool(std::u16string_view)>& in_environment) {
  if (text.find(u'"') != std::u16string_view::npos) return QuotingProblem::double_quote;
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20; })) {
    return QuotingProblem::control_character;
  }
  const auto defined = [&](std::u16string_view name) {
    return !name.empty() && (interpreter_defines(name) || in_environment(name));
  };
  for (std::size_t open = text.find(u'%'); open != std::u16string_view::npos;) {
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    const std::u16string_view body = text.substr(open + 1, close - open - 1);
    // "%=C:%" names a variable with a colon in it; "%OS:~1%" and "%OS:a=b%" name OS.
    if (defined(body) || defined(body.substr(0, body.find(u':')))) return QuotingProblem::variable;
    open = close;  // the closing % may open the next pair
  }
  return QuotingProblem::none;
}

}  // namespace kestrune
