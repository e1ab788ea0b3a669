// The path rules on text: tables of paths as users type them and as the system reports them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/path.hpp"

namespace kestrune {
namespace {

// Letter case ignored for ASCII letters only: enough to test the component logic, which is
// what this file is about; the system's own comparison has its table in the Windows tests.
bool equal_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) {
  const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string shown(std::wstring_view path) {
  std::string out;
  for (wchar_t c : path) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(JoinPath, PutsOneBackslashBetweenUnlessTheFolderEndsOrIsABareDrive) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\Users\\Player\\AppData\\Local", "Kestrune", "C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {"C:\\Games\\", "kestrune.exe", "C:\\Games\\kestrune.exe"},
      {"C:/Games/", "kestrune.exe", "C:/Games/kestrune.exe"},
      {"", "Kestrune", "Kestrune"},
      {"C:", "kestrune.exe", "C:kestrune.exe"},
      {"z:", "a", "z:a"},
      {"C:\\", "a", "C:\\a"},
      {"1:", "a", "1:\\a"},
      {"AB:", "a", "AB:\\a"},
      {" C:\\K ", "a", " C:\\K \\a"},
      {"\\\\server\\share", "a", "\\\\server\\share\\a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_path(std::string_view(c.folder), std::string_view(c.name)), c.joined) << c.folder;
  }
  EXPECT_EQ(join_path(std::u16string_view(u"C:\\Игры"), std::u16string_view(u"Kestrune")), u"C:\\Игры\\Kestrune");
}

TEST(PathForms, FullPathsDevicePathsAndRoots) {
  struct Case {
    std::wstring_view path;
    bool absolute;
    bool device;
    std::size_t root;
  };
  const Case cases[] = {
      {L"C:\\K", true, false, 3},
      {L"c:/K", true, false, 3},
      {L"C:\\", true, false, 3},
      {L"C:\\\\K", true, false, 3},  // the second separator begins no root
      // Taken against a current drive, folder or both.
      {L"C:", false, false, 2},
      {L"C:K", false, false, 2},
      {L"\\K", false, false, 1},
      {L"/K", false, false, 1},
      {L"K\\L", false, false, 0},
      {L"", false, false, 0},
      {L" C:\\K", false, false, 0},
      {L"1:\\K", false, false, 3},  // no drive letter, so no full path; a root by its shape
      // Network paths: the root runs to the end of the share.
      {L"\\\\server\\share\\K", true, false, 15},
      {L"//server/share/K", true, false, 15},
      {L"\\\\server\\share", true, false, 14},
      {L"\\\\server", true, false, 8},
      {L"\\\\", false, false, 2},
      // The device forms: local, verbatim network, volume.
      {L"\\\\?\\C:\\K", true, true, 7},
      {L"\\\\.\\C:\\K", true, true, 7},
      {L"\\\\?\\UNC\\server\\share\\K", true, true, 21},
      {L"\\\\?\\unc\\server\\share", true, true, 20},
      {L"\\\\?\\UNC\\server", true, true, 14},
      {L"\\\\?\\Volume{1}\\K", true, true, 14},
      {L"\\\\.server\\share", true, true, 15},  // only begins like one, and is refused with them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.path));
    EXPECT_EQ(is_absolute_path(c.path), c.absolute);
    EXPECT_EQ(is_device_path(c.path), c.device);
    EXPECT_EQ(root_length(c.path), c.root);
  }
}

TEST(ParentFolder, StopsAtTheRoot) {
  const struct {
    std::wstring_view path;
    std::wstring_view parent;
  } cases[] = {
      {L"C:\\K\\kestrune.exe", L"C:\\K"},
      {L"C:\\K\\\\L", L"C:\\K"},
      {L"C:\\K\\", L"C:\\"},
      {L"C:\\kestrune.exe", L"C:\\"},
      {L"C:\\", L"C:\\"},
      {L"C:kestrune.exe", L"C:"},
      {L"\\K\\L", L"\\K"},
      {L"K\\L", L"K"},
      {L"kestrune.exe", L""},
      {L"", L""},
      {L"\\\\server\\share\\K", L"\\\\server\\share\\"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\?\\C:\\K", L"\\\\?\\C:\\"},
      {L"\\\\?\\UNC\\server\\share\\K", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << shown(c.path);
}

TEST(VerbatimPrefix, IsDroppedFromLocalAndNetworkPaths) {
  const struct {
    std::wstring_view path;
    std::wstring_view plain;
  } cases[] = {
      {L"\\\\?\\C:\\K", L"C:\\K"},
      {L"\\\\?\\UNC\\server\\share\\K", L"\\\\server\\share\\K"},
      {L"C:\\K", L"C:\\K"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\.\\C:\\K", L"\\\\.\\C:\\K"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(without_verbatim_prefix(c.path), c.plain) << shown(c.path);
}

TEST(ExtendedLengthPath, PrefixesFullDriveAndNetworkPathsOnly) {
  const struct {
    std::wstring_view path;
    std::wstring_view extended;
  } cases[] = {
      {L"C:\\Users\\Player\\AppData\\Local\\Kestrune", L"\\\\?\\C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"d:/Games/Kestrune/", L"\\\\?\\d:\\Games\\Kestrune\\"},
      {L"C:\\Игры & (моды)\\%TEMP% x", L"\\\\?\\C:\\Игры & (моды)\\%TEMP% x"},
      {L"\\\\server\\share\\Kestrune", L"\\\\?\\UNC\\server\\share\\Kestrune"},
      {L"//server/share/K", L"\\\\?\\UNC\\server\\share\\K"},
      {L"\\/server\\share", L"\\\\?\\UNC\\server\\share"},
      // Already in a device form: left alone, so applying the rule twice changes nothing.
      {L"\\\\?\\C:\\K", L"\\\\?\\C:\\K"},
      {L"\\\\?\\UNC\\server\\share\\K", L"\\\\?\\UNC\\server\\share\\K"},
      {L"\\\\.\\C:\\K", L"\\\\.\\C:\\K"},
      // Not full: the caller makes these full first, against its current folder.
      {L"Kestrune", L"Kestrune"},
      {L"\\Kestrune", L"\\Kestrune"},
      {L"C:Kestrune", L"C:Kestrune"},
      {L"..\\K", L"..\\K"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extended_length_path(c.path), c.extended) << shown(c.path);
    EXPECT_EQ(extended_length_path(extended_length_path(c.path)), c.extended) << shown(c.path);
  }
  // A path past the old 260-character limit keeps every unit.
  const std::wstring deep = L"C:\\" + std::wstring(400, L'k');
  EXPECT_EQ(extended_length_path(deep), L"\\\\?\\" + deep);
}

TEST(SamePath, ComparesComponentByComponentWithLetterCase) {
  const struct {
    std::wstring_view a, b;
    bool same;
  } cases[] = {
      {L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.exe", true},
      {L"C:\\K\\\\uninstall.exe", L"C:\\K\\.\\uninstall.exe", true},
      {L"C:\\K/uninstall.exe", L"C:\\K\\uninstall.exe\\", true},
      {L"", L"", true},
      {L"C:\\K\\Uninstall.exe", L"C:\\K\\uninstall.exe", false},
      {L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.ex", false},
      {L"C:\\K\\uninstall.exe", L"C:\\K\\..\\K\\uninstall.exe", false},  // ".." is not settled here
      {L"\\\\server\\K", L"\\server\\K", false},
      {L"K\\uninstall.exe", L"\\K\\uninstall.exe", false},
      {L"C:\\K", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << shown(c.a) << " | " << shown(c.b);
    EXPECT_EQ(same_path(c.b, c.a), c.same) << shown(c.b) << " | " << shown(c.a);
  }
}

TEST(SameOrParent, ComparesWholeComponentsWithoutTrailingSeparators) {
  const struct {
    std::wstring_view ancestor, path;
    bool same_or_parent;
  } cases[] = {
      {L"C:\\Users", L"c:\\users\\me", true},
      {L"C:\\", L"C:\\Users", true},
      {L"C:", L"C:\\Users", true},
      {L"C:\\Users\\me\\", L"C:\\Users\\me", true},
      {L"C:\\Users\\me", L"C:\\Users\\me\\\\", true},
      {L"\\\\server\\share", L"\\\\SERVER\\share\\K", true},
      {L"C:\\Users\\m", L"C:\\Users\\me", false},
      {L"C:\\Users\\me\\Games", L"C:\\Users\\me", false},
      {L"C:\\Users", L"D:\\Users", false},
      {L"C:\\Users", L"C:/Users", false},  // full paths from the system are spelled with "\"
      {L"", L"C:\\Users", false},
      {L"\\", L"C:\\Users", false},  // nothing left once the separators go
      {L"C:\\Users", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_or_parent(c.ancestor, c.path, equal_ignoring_ascii_case), c.same_or_parent)
        << shown(c.ancestor) << " | " << shown(c.path);
  }
}

TEST(SameFolder, IsSameOrParentBothWays) {
  const struct {
    std::wstring_view a, b;
    bool same;
  } cases[] = {
      {L"C:\\Kestrune", L"c:\\KESTRUNE\\", true},
      {L"C:\\", L"C:", true},
      {L"C:\\Kestrune", L"C:\\Kestrune\\sub", false},
      {L"C:\\Kestrune", L"C:\\Kestrunex", false},
      {L"\\", L"/", false},  // no folder is left to compare
      {L"", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_folder(c.a, c.b, equal_ignoring_ascii_case), c.same) << shown(c.a) << " | " << shown(c.b);
    EXPECT_EQ(same_folder(c.b, c.a, equal_ignoring_ascii_case), c.same) << shown(c.b) << " | " << shown(c.a);
  }
}

}  // namespace
}  // namespace kestrune
