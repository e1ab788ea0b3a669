// The uninstaller's parts that touch neither the product's registry keys nor running
// launchers: switches, the guard, tree removal, clearing the folder and the program's
// resources (the self-deletion has its own file).
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "guard.hpp"
#include "paths.hpp"
#include "removal.hpp"
#include "uninstall.hpp"
#include "uninstall_support.hpp"

namespace kestrune::uninstall {
namespace {

using test::exists;
using test::narrow;
using test::write_file;

TEST(Switches, MatchWholeArgumentsIgnoringAsciiCase) {
  struct Case {
    std::vector<std::wstring> arguments;
    bool silent;
    bool purge_data;
  };
  const Case cases[] = {
      {{}, false, false},
      {{L"/silent"}, true, false},
      {{L"--silent"}, true, false},
      {{L"/S"}, true, false},
      {{L"/s"}, true, false},
      {{L"-S"}, true, false},
      {{L"-s"}, true, false},
      {{L"/SILENT"}, true, false},
      {{L"--Silent"}, true, false},
      {{L"/q"}, true, false},
      {{L"/QUIET"}, true, false},
      {{L"/purge-data"}, false, true},
      {{L"--PURGE-DATA"}, false, true},
      {{L"extra", L"/Purge-Data", L"C:\\x", L"/s"}, true, true},
      // Near misses select nothing and are not errors.
      {{L"/silent=1"}, false, false},
      {{L"-silent"}, false, false},
      {{L"silent"}, false, false},
      {{L"/ s"}, false, false},
      {{L"/silent "}, false, false},
      {{L"/purge"}, false, false},
      {{L"/purge-data=1"}, false, false},
      {{L"/quietly"}, false, false},
      // Only ASCII letters fold: "/ѕ" with a Cyrillic dze is not "/s".
      {{L"/\u0455"}, false, false},
      {{L"/\u017F"}, false, false},  // long s
  };
  for (const Case& c : cases) {
    std::wstring shown;
    for (const std::wstring& argument : c.arguments) shown += L"[" + argument + L"]";
    const Switches switches = parse_switches(c.arguments);
    EXPECT_EQ(switches.silent, c.silent) << narrow(shown);
    EXPECT_EQ(switches.purge_data, c.purge_data) << narrow(shown);
  }
}

TEST(Paths, ComparedComponentByComponentWithLetterCase) {
  EXPECT_TRUE(same_path(L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.exe"));
  EXPECT_TRUE(same_path(L"C:\\K\\\\uninstall.exe", L"C:\\K\\.\\uninstall.exe"));
  EXPECT_TRUE(same_path(L"C:\\K/uninstall.exe", L"C:\\K\\uninstall.exe\\"));
  EXPECT_FALSE(same_path(L"C:\\K\\Uninstall.exe", L"C:\\K\\uninstall.exe"));
  EXPECT_FALSE(same_path(L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.ex"));
  EXPECT_FALSE(same_path(L"\\\\server\\K", L"\\server\\K"));
  EXPECT_FALSE(same_path(L"K\\uninstall.exe", L"\\K\\uninstall.exe"));

  EXPECT_TRUE(is_same_or_parent(L"C:\\Users", L"c:\\users\\me"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\", L"C:\\Users"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\Users\\me\\", L"C:\\Users\\me"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\m", L"C:\\Users\\me"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\me\\Games", L"C:\\Users\\me"));
}

// ---- the guard ----

std::wstring known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::wstring out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) out = path;
  ::CoTaskMemFree(path);
  return out;
}

TEST(Guard, ProtectsRootsAndTheUsersAndSystemsFolders) {
  // Real runs against these would put the test machine at stake; the guard's answer is what
  // decides, and it is asked directly.
  const std::wstring profile = known_folder(FOLDERID_Profile);
  ASSERT_FALSE(profile.empty());
  const std::wstring local = known_folder(FOLDERID_LocalAppData);
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring folders[] = {
      L"C:\\",
      L"c:\\",
      L"C:\\.",
      L"C:\\windows\\..",
      profile,
      profile + L"\\",
      profile + L"\\..",  // the folder that holds every profile
      known_folder(FOLDERID_Desktop),
      known_folder(FOLDERID_Documents),
      known_folder(FOLDERID_Downloads),
      known_folder(FOLDERID_RoamingAppData),
      local,
      local + L"\\..",  // AppData
      std::wstring(temp, temp_length),
      known_folder(FOLDERID_Windows),
      known_folder(FOLDERID_ProgramFiles),
  };
  for (const std::wstring& folder : folders) {
    EXPECT_TRUE(is_protected_folder(folder)) << narrow(folder);
  }
  // Below them is where installations live.
  EXPECT_FALSE(is_protected_folder(local + L"\\Kestrune"));
  EXPECT_FALSE(is_protected_folder(known_folder(FOLDERID_ProgramFiles) + L"\\Kestrune"));
  test::TempDir dir;
  EXPECT_FALSE(is_protected_folder(dir.path()));
}

TEST(Guard, FollowsTheEnvironmentToo) {
  test::TempDir dir;
  const std::wstring profile = dir / L"profile";
  test::make_folder(profile + L"\\Games\\Kestrune");
  EXPECT_FALSE(is_protected_folder(profile));
  test::EnvOverride user(L"USERPROFILE", profile);
  EXPECT_TRUE(is_protected_folder(profile));
  EXPECT_TRUE(is_protected_folder(dir.path()));
  EXPECT_FALSE(is_protected_folder(profile + L"\\Games\\Kestrune"));
}

TEST(Guard, SeesThroughALinkToAProtectedFolder) {
  test::TempDir dir;
  const std::wstring link = dir / L"profile-link";
  if (!test::make_symlink(link, known_folder(FOLDERID_Profile), true)) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_TRUE(is_protected_folder(link));
}

TEST(Guard, WantsAProductFileInTheFolder) {
  test::TempDir dir;
  EXPECT_FALSE(may_clear_folder(dir.path())) << "an empty folder is not an installation";
  write_file(dir / L"notes.txt", "mine");
  EXPECT_FALSE(may_clear_folder(dir.path()));
  test::make_folder(dir / L"kestrune.exe");
  EXPECT_FALSE(may_clear_folder(dir.path())) << "a folder of that name is not the launcher";
  write_file(dir / L"uninstall.exe", "u");
  EXPECT_TRUE(may_clear_folder(dir.path()));
  ::DeleteFileW((dir / L"uninstall.exe").c_str());
  ::RemoveDirectoryW((dir / L"kestrune.exe").c_str());
  write_file(dir / L"kestrune.exe", "k");
  EXPECT_TRUE(may_clear_folder(dir.path()));
  EXPECT_FALSE(may_clear_folder(L""));
}

// ---- tree removal ----

TEST(RemoveTree, RemovesNestedReadOnlyFilesAndFolders) {
  test::TempDir dir;
  const std::wstring tree = dir / L"tree";
  test::make_folder(tree + L"\\sub\\deeper");
  write_file(tree + L"\\top.txt", "a");
  write_file(tree + L"\\sub\\deeper\\leaf.txt", "b");
  for (const std::wstring& path : {tree + L"\\top.txt", tree + L"\\sub\\deeper\\leaf.txt", tree + L"\\sub\\deeper",
                                   tree + L"\\sub"}) {
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_EQ(remove_tree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(exists(dir.path()));
}

TEST(RemoveTree, RefusesFilesAndMissingPaths) {
  test::TempDir dir;
  write_file(dir / L"file.txt", "x");
  EXPECT_NE(remove_tree(dir / L"file.txt"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(exists(dir / L"file.txt"));
  EXPECT_NE(remove_tree(dir / L"missing"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(RemoveTree, GoesOnPastAFileInUse) {
  test::TempDir dir;
  const std::wstring tree = dir / L"tree";
  test::make_folder(tree + L"\\a");
  test::make_folder(tree + L"\\b");
  write_file(tree + L"\\a\\held.txt", "held");
  write_file(tree + L"\\b\\free.txt", "free");
  write_file(tree + L"\\z.txt", "free");
  HANDLE held = ::CreateFileW((tree + L"\\a\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(remove_tree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  ::CloseHandle(held);
  EXPECT_TRUE(exists(tree + L"\\a\\held.txt"));
  EXPECT_FALSE(exists(tree + L"\\b"));
  EXPECT_FALSE(exists(tree + L"\\z.txt"));
}

TEST(RemoveTree, NeverDescendsIntoALinkedFolder) {
  test::TempDir dir;
  const std::wstring target = dir / L"target";
  test::make_folder(target + L"\\inner");
  write_file(target + L"\\keep.txt", "keep");
  write_file(target + L"\\inner\\keep.txt", "keep");
  const std::wstring tree = dir / L"tree";
  test::make_folder(tree);
  write_file(tree + L"\\own.txt", "own");
  if (!test::make_symlink(tree + L"\\link", target, true)) GTEST_SKIP() << "no folder link can be made here";

  (void)remove_tree(tree);
  EXPECT_FALSE(exists(tree + L"\\own.txt"));
  EXPECT_EQ(test::folder_entries(target), (std::vector<std::wstring>{L"inner", L"keep.txt"}));
  EXPECT_TRUE(exists(target + L"\\inner\\keep.txt"));
  if (test::running_under_wine()) {
    // Wine shows a Unix folder link as a reparse point but follows it when removing, so the
    // link, and with it the tree, stay. Windows removes the link itself.
    EXPECT_TRUE(exists(tree + L"\\link"));
  } else {
    EXPECT_FALSE(exists(tree));
  }

  // The path itself a link: the link alone may go.
  const std::wstring direct = dir / L"direct";
  ASSERT_TRUE(test::make_symlink(direct, target, true));
  (void)remove_tree(direct);
  EXPECT_TRUE(exists(target + L"\\inner\\keep.txt"));
  EXPECT_TRUE(exists(target + L"\\keep.txt"));
}

// ---- clearing the installation folder ----

struct Folder {
  test::TempDir dir;
  std::wstring path = dir / L"Kestrune";
  Folder() {
    test::make_folder(path + L"\\logs\\old");
    write_file(path + L"\\kestrune.exe", "launcher");
    write_file(path + L"\\uninstall.exe", "uninstaller");
    write_file(path + L"\\logs\\old\\1.log", "log");
    write_file(path + L"\\options.txt", "user's");
    ::SetFileAttributesW((path + L"\\options.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW((path + L"\\logs").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  }
};

TEST(ClearFolder, KeepsOnlyTheRunningUninstaller) {
  Folder folder;
  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe");
  EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{L"uninstall.exe"});
}

TEST(ClearFolder, RecognisesTheUninstallerByItsFinalPath) {
  Folder folder;
  // Another spelling of the same file: letter case, a redundant component, short of a link.
  std::wstring upper = folder.path + L"\\.\\UNINSTALL.EXE";
  clear_installation_folder(folder.path, upper);
  EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{L"uninstall.exe"});
}

TEST(ClearFolder, RemovesEveryEntryForAnUninstallerElsewhere) {
  Folder folder;
  write_file(folder.dir / L"uninstall.exe", "a copy");
  clear_installation_folder(folder.path, folder.dir / L"uninstall.exe");
  EXPECT_TRUE(test::folder_entries(folder.path).empty());
  EXPECT_TRUE(exists(folder.path)) << "the folder itself is left to the self-deletion";
  EXPECT_TRUE(exists(folder.dir / L"uninstall.exe"));

  Folder unknown_own;
  clear_installation_folder(unknown_own.path, std::nullopt);
  EXPECT_TRUE(test::folder_entries(unknown_own.path).empty());
}

TEST(ClearFolder, LeavesAFileInUse) {
  Folder folder;
  HANDLE held = ::CreateFileW((folder.path + L"\\kestrune.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe");
  ::CloseHandle(held);
  EXPECT_EQ(test::folder_entries(folder.path), (std::vector<std::wstring>{L"kestrune.exe", L"uninstall.exe"}));
}

TEST(ClearFolder, RemovesLinksWithoutTouchingTheirTargets) {
  Folder folder;
  const std::wstring target = folder.dir / L"saves";
  test::make_folder(target);
  write_file(target + L"\\world.dat", "world");
  if (!test::make_symlink(folder.path + L"\\saves", target, true)) GTEST_SKIP() << "no folder link can be made here";
  // Wine 8 deletes the target of a Unix file link instead of the link (DeleteFileW follows it),
  // so a file link is only tried on Windows.
  const bool file_link = !test::running_under_wine() &&
                         test::make_symlink(folder.path + L"\\world.lnk", target + L"\\world.dat", false);

  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe");
  EXPECT_EQ(test::read_file(target + L"\\world.dat").size(), 5u) << "the file behind the links stays";
  if (test::running_under_wine()) {
    // Wine cannot remove a Unix folder link through Win32 (see RemoveTree above).
    EXPECT_EQ(test::folder_entries(folder.path), (std::vector<std::wstring>{L"saves", L"uninstall.exe"}));
  } else {
    EXPECT_TRUE(file_link) << "a file link can be made where a folder link can";
    EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{L"uninstall.exe"});
  }
}

TEST(ClearFolder, OutsideAnInstallationOnlyTheLauncherGoes) {
  struct Case {
    const wchar_t* what;
    std::vector<const wchar_t*> files;
    bool user_profile;
    std::vector<std::wstring> left;
  };
  const Case cases[] = {
      {L"the user profile", {L"kestrune.exe", L"uninstall.exe", L"notes.txt"}, true, {L"notes.txt", L"sub", L"uninstall.exe"}},
      {L"a folder without the product's files", {L"notes.txt", L"setup.exe"}, false, {L"notes.txt", L"setup.exe", L"sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.what));
    test::TempDir dir;
    const std::wstring folder = dir / L"folder";
    test::make_folder(folder + L"\\sub");
    write_file(folder + L"\\sub\\inner.txt", "x");
    for (const wchar_t* file : c.files) write_file(folder + L"\\" + file, "x");
    std::optional<test::EnvOverride> profile;
    if (c.user_profile) profile.emplace(L"USERPROFILE", folder);
    // The uninstaller runs from elsewhere, so nothing would be spared as its own file.
    clear_installation_folder(folder, dir / L"uninstall.exe");
    EXPECT_EQ(test::folder_entries(folder), c.left);
    EXPECT_TRUE(exists(folder + L"\\sub\\inner.txt"));
  }
}

TEST(ClearFolder, DoesNothingForAMissingOrEmptyFolder) {
  test::TempDir dir;
  write_file(dir / L"kestrune.exe", "x");
  clear_installation_folder(dir / L"missing", std::nullopt);
  clear_installation_folder(L"", std::nullopt);  // never the current folder
  EXPECT_TRUE(exists(dir / L"kestrune.exe"));
}

// ---- the program's resources ----

struct Image {
  HMODULE module = ::LoadLibraryExW(test::built_program(L"uninstall.exe").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ~Image() {
    if (module) ::FreeLibrary(module);
  }
  std::string resource(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return {};
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return std::string(data, ::SizeofResource(module, found));
  }
};

TEST(Resources, ManifestAsksForCommonControlsAndNoExecutionLevel) {
  Image image;
  ASSERT_NE(image.module, nullptr);
  const std::string manifest = image.resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
}

TEST(Resources, VersionNamesTheSetupProduct) {
  const std::wstring path = test::built_program(L"uninstall.exe");
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000010u);  // 0.16
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);  // .1.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000010u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"FileVersion", L"0.16.1"},       {L"ProductVersion", L"0.16.1"}, {L"FileDescription", L"Kestrune Setup"},
      {L"ProductName", L"Kestrune Setup"}, {L"CompanyName", L"Kestrune"},
  };
  for (const auto& [name, expected] : strings) {
    wchar_t* value = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(::VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << narrow(name);
    EXPECT_EQ(std::wstring(value), expected) << narrow(name);
  }
}

#ifdef KESTRUNE_ICON_FILE
// The group mirrors the .ico that the setup program carries too: the same images, byte for
// byte, in the same order.
TEST(Resources, IconGroupIsTheSetupProgramsIcon) {
  const std::wstring ico_path = test::source_path(KESTRUNE_ICON_FILE);
  const std::vector<std::uint8_t> ico = test::read_file(ico_path);
  ASSERT_GT(ico.size(), 6u) << narrow(ico_path);
  const auto u16 = [](const auto& bytes, std::size_t at) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](std::size_t at) { return std::size_t{u16(ico, at)} | std::size_t{u16(ico, at + 2)} << 16; };
  const unsigned count = u16(ico, 4);

  Image image;
  const std::string group = image.resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  ASSERT_EQ(group.size(), 6u + 14u * count) << "one entry per image of the .ico";
  std::vector<unsigned> widths;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t in_ico = 6 + 16 * i, in_group = 6 + 14 * i;
    widths.push_back(ico[in_ico] == 0 ? 256 : ico[in_ico]);
    EXPECT_EQ(static_cast<std::uint8_t>(group[in_group]), ico[in_ico]) << "image " << i;
    const std::string bytes = image.resource(RT_ICON, MAKEINTRESOURCEW(u16(group, in_group + 12)));
    const std::size_t size = u32(in_ico + 8), offset = u32(in_ico + 12);
    ASSERT_LE(offset + size, ico.size());
    EXPECT_TRUE(bytes == std::string(ico.begin() + static_cast<std::ptrdiff_t>(offset),
                                     ico.begin() + static_cast<std::ptrdiff_t>(offset + size)))
        << "image " << i;
  }
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
}
#endif

}  // namespace
}  // namespace kestrune::uninstall
