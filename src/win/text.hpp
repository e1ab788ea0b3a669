#pragma once
// UTF-8 <-> UTF-16 for Windows' wide strings (wchar_t is 16 bits there).

#include <string>
#include <string_view>

#include "core/text.hpp"

namespace kestrune::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::u16string_view as_u16(std::wstring_view w) noexcept {
  return {reinterpret_cast<const char16_t*>(w.data()), w.size()};
}

// Unpaired surrogates become U+FFFD.
inline std::string to_utf8(std::wstring_view w) { return utf16_to_utf8(as_u16(w)); }

inline std::wstring to_wide(std::string_view utf8) {
  const std::u16string u = utf8_to_utf16(utf8);
  return {reinterpret_cast<const wchar_t*>(u.data()), u.size()};
}

}  // namespace kestrune::win
