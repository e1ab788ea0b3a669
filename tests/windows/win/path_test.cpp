// The path rules with the system's letter case: what the portable tests cannot reach.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "win/path.hpp"

namespace kestrune::win {
namespace {

TEST(EqualIgnoringCase, FoldsEachUnitByTheSystemsTable) {
  const struct {
    std::wstring_view a, b;
    bool equal;
  } cases[] = {
      {L"C:\\Users", L"c:\\USERS", true},
      {L"C:\\Игры\\Ёлка", L"c:\\ИГРЫ\\ёЛКА", true},
      {L"Ω\u00C9\u00D6", L"ω\u00E9\u00F6", true},  // Greek, Latin-1
      {L"Игры", L"Игри", false},
      {L"\u0415", L"\u0401", false},   // Е and Ё are two letters
      {L"E", L"\u0415", false},        // Latin E and Cyrillic Е look alike only
      {L"Straße", L"STRASSE", false},  // no folding that changes the length
      {L"i", L"\u0130", false},        // the dotted capital I is not i's upper case
      {L"K", L"K ", false},
      {L"", L"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal)
        << test::narrow(std::wstring(c.a)) << " | " << test::narrow(std::wstring(c.b));
  }
}

TEST(SystemLetterCase, SameFolderAndParentInEveryScript) {
  EXPECT_TRUE(
      same_folder(L"C:\\Users\\Игрок\\AppData\\Local\\Kestrune", L"c:\\users\\ИГРОК\\appdata\\local\\KESTRUNE\\"));
  EXPECT_FALSE(same_folder(L"C:\\Users\\Игрок\\Kestrune", L"C:\\Users\\Игрок\\Kestrune\\saves"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\USERS\\ИГРОК", L"c:\\users\\игрок\\Documents"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\Игр", L"C:\\Users\\Игрок"));
}

}  // namespace
}  // namespace kestrune::win
