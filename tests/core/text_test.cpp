/*
 * Pins the conversions and white-space helpers of core/text.hpp to literal expected outputs. It
 * covers UTF-16 to UTF-8 with each unpaired surrogate replaced, UTF-8 to UTF-16 with malformed
 * sequences replaced and valid text round-tripping, and trim and is_blank over both encodings.
 * Each expectation is independent, so one failure does not hide the others.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"

namespace kestrune {
namespace {

TEST(Utf16ToUtf8, ReplacesEveryUnpairedSurrogate) {
  struct Case {
    const char* name;
    std::u16string in;
    std::string out;
  };
  // The embedded NUL case passes an explicit length of 3; built from the literal alone, the string
  // would stop at the NUL and the case would only test "a".
  const Case cases[] = {
      {"ascii", u"C:\\Games", "C:\\Games"},
      {"cyrillic", u"Игры", "Игры"},
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"lone high at end", u"a\xD83D", "a\xEF\xBF\xBD"},
      {"lone high mid",
       u"a\xD83D"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low", u"\xDE00z", "\xEF\xBF\xBDz"},
      {"two highs then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"empty", u"", ""},
  };
  // The case name is streamed into the failure message, so a failing row can be told apart; EXPECT
  // rather than ASSERT lets the remaining rows still run.
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out) << c.name;
}

TEST(Utf8ToUtf16, ReplacesMalformedSequencesAndRoundTrips) {
  EXPECT_EQ(utf8_to_utf16("Kestrune — установка"), u"Kestrune — установка");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  // An encoded surrogate is malformed: each maximal subpart becomes one U+FFFD.
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");
  EXPECT_EQ(utf8_to_utf16("a\xC3"), u"a\xFFFD");          // truncated
  EXPECT_EQ(utf8_to_utf16("\xE2\x82z"), u"\xFFFDz");      // truncated three-byte sequence
  EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\xFFFD\xFFFD");  // overlong
  EXPECT_EQ(utf8_to_utf16("\xF5\x80"), u"\xFFFD\xFFFD");  // beyond U+10FFFF
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim(std::string_view("  C:\\K \t")), "C:\\K");
  EXPECT_EQ(trim(std::string_view("\u3000\u00A0x\u2029\u0085")), "x");
  EXPECT_EQ(trim(std::string_view("\u200Bx")), "\u200Bx");  // zero width space is not white space
  EXPECT_TRUE(is_blank(std::string_view(" \u2003\r\n")));
  EXPECT_TRUE(is_blank(std::string_view("")));
  EXPECT_FALSE(is_blank(std::string_view(" . ")));
  EXPECT_EQ(trim(std::u16string_view(u"\u202F ab c \u205F")), u"ab c");
  EXPECT_TRUE(is_blank(std::u16string_view(u"\u1680\u2000\u200A")));
  // Malformed bytes are not space and are kept.
  EXPECT_EQ(trim(std::string_view(" \xC3 ")), "\xC3");
}

}  // namespace
}  // namespace kestrune
