// The path rules with the system's letter case: what the portable tests cannot reach.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "win/files.hpp"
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

// The form for the file calls is the full path as the system makes it, against the current
// folder, and only then extended.
TEST(ExtendedPath, IsTheFullPathInTheExtendedForm) {
  const std::wstring current = *full_path(L".");
  const struct {
    std::wstring path, extended;
  } cases[] = {
      {L"C:\\Games/Kestrune", L"\\\\?\\C:\\Games\\Kestrune"},
      {L"C:\\Games\\..\\Kestrune\\.", L"\\\\?\\C:\\Kestrune"},
      {L"Kestrune", extended_length_path(join_path(current, L"Kestrune"))},
      {L"\\\\server\\share\\Kestrune", L"\\\\?\\UNC\\server\\share\\Kestrune"},
      {L"\\\\?\\C:\\Games\\Kestrune", L"\\\\?\\C:\\Games\\Kestrune"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(extended_path(c.path), c.extended) << test::narrow(c.path);
}

// Paths past 260 characters, given plainly as the user gave them: final paths (which Wine's own
// call cannot answer past MAX_PATH), the link test, writing and removing a deep tree.
TEST(LongPaths, FilesCallsTakePlainPathsPastTheOldLimit) {
  const test::TempDir dir;
  std::wstring folder = dir / L"tree";
  ASSERT_TRUE(::CreateDirectoryW(extended_path(folder).c_str(), nullptr));
  for (wchar_t letter = L'a'; folder.size() < 400; ++letter) {
    folder += L"\\" + std::wstring(40, letter);
    ASSERT_TRUE(::CreateDirectoryW(extended_path(folder).c_str(), nullptr)) << test::narrow(folder);
  }
  const std::wstring file = folder + L"\\file.txt";
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(write_file(file, bytes, 0).ok());
  EXPECT_EQ(test::read_file(extended_path(file)).size(), 3u);

  for (const std::wstring& path : {folder, file}) {
    const std::optional<std::wstring> final = final_path(path);
    ASSERT_TRUE(final) << test::narrow(path);
    EXPECT_TRUE(same_folder(*final, path)) << test::narrow(*final);
    EXPECT_EQ(expected_final_path(path), final);
  }
  EXPECT_TRUE(is_real_folder(folder));
  EXPECT_TRUE(is_real_folder(folder + L"\\"));

  EXPECT_EQ(remove_tree(dir / L"tree"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(test::exists(extended_path(dir / L"tree")));
}

}  // namespace
}  // namespace kestrune::win
