#pragma once
// Text rules shared by every part of the program: UTF-8 <-> UTF-16 conversion that never
// fails (unpaired surrogates and malformed UTF-8 become U+FFFD) and trimming by the Unicode
// White_Space property.

#include <string>
#include <string_view>

namespace kestrune {

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// UTF-8 to UTF-16; every maximal malformed subsequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

bool is_unicode_space(char32_t c) noexcept;

// Leading and trailing Unicode white space removed.
std::string_view trim(std::string_view utf8) noexcept;
std::u16string_view trim(std::u16string_view text) noexcept;

inline bool is_blank(std::string_view utf8) noexcept { return trim(utf8).empty(); }
inline bool is_blank(std::u16string_view text) noexcept { return trim(text).empty(); }

}  // namespace kestrune
