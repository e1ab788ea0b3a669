/*
 * Converts between UTF-16 and UTF-8 without failing and trims by a fixed White_Space list. The
 * UTF-8 decoding and the UTF-8 trim both step through code points with next_utf8, so they split
 * malformed bytes the same way.
 */
#include "core/text.hpp"

#include <cstdint>

namespace kestrune {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Picks 1 to 4 bytes by range; for example, U+00E9 gives 0xC3 (0xC0|3) and then 0xA9 (0x80|0x29).
// Neither caller passes a surrogate value.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // For example, U+1F600 less 0x10000 is 0xF600, which gives 0xD83D and then 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one code point at `i`, advancing `i`. Malformed input yields U+FFFD and skips the
// maximal subpart, as the Unicode standard recommends (and as Windows' converter does).
char32_t next_utf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t need;
  char32_t c;
  // lo and hi limit only the first continuation byte: after E0 it must be at least A0, after ED at
  // most 9F, after F0 at least 90, and after F4 at most 8F. This shuts out overlong forms,
  // surrogates and values above U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  ++i;
  for (std::size_t k = 0; k < need; ++k) {
    // A bad or missing continuation byte is not consumed, so the bytes before it become one U+FFFD
    // and the bad byte is decoded afresh; for example, E2 82 41 gives U+FFFD and then 'A'.
    if (i >= s.size() || byte(i) < lo || byte(i) > hi) return kReplacement;
    c = (c << 6) | (byte(i) & 0x3F);
    ++i;
    lo = 0x80, hi = 0xBF;
  }
  return c;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // For example, D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) append_utf16(out, next_utf8(text, i));
  return out;
}

bool is_unicode_space(char32_t c) noexcept {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim(std::string_view s) noexcept {
  // begin == size marks "no non-space found yet". end ends up just past the last non-space code
  // point, so multi-byte spaces are removed whole and malformed bytes count as content.
  std::size_t begin = s.size(), end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (!is_unicode_space(next_utf8(s, i))) {
      if (begin == s.size()) begin = start;
      end = i;
    }
  }
  return begin == s.size() ? std::string_view() : s.substr(begin, end - begin);
}

std::u16string_view trim(std::u16string_view s) noexcept {
  // No White_Space code point lies outside the BMP, so surrogates never count as space.
  std::size_t begin = 0, end = s.size();
  while (begin < end && is_unicode_space(s[begin])) ++begin;
  while (end > begin && is_unicode_space(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace kestrune
