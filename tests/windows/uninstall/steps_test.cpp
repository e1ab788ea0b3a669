// The uninstaller's parts that touch neither the product's registry keys nor running
// launchers: switches, the guard, tree removal and clearing the folder (the self-deletion has
// its own file, the program's resources are checked with the setup program's in
// tests/windows/app/resources_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>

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

// Each case pairs an argument list with the two flags parse_switches must set. The table covers
// both prefixes, letter case, several switches mixed with ordinary arguments in one list, and near
// misses that must leave both flags false.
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
  // The arguments are joined as bracketed pieces so a failing expectation names the exact list,
  // for example {"extra", "/Purge-Data"} is shown as [extra][/Purge-Data] and an empty list as
  // nothing.
  for (const Case& c : cases) {
    std::wstring shown;
    for (const std::wstring& argument : c.arguments) shown += L"[" + argument + L"]";
    const Switches switches = parse_switches(c.arguments);
    EXPECT_EQ(switches.silent, c.silent) << narrow(shown);
    EXPECT_EQ(switches.purge_data, c.purge_data) << narrow(shown);
  }
}

// same_path treats doubled separators, "." components, forward slashes and a trailing separator as
// mere spelling, but keeps letter case, a leading double separator and a relative start as real
// differences.
TEST(Paths, ComparedComponentByComponentWithLetterCase) {
  EXPECT_TRUE(same_path(L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.exe"));
  EXPECT_TRUE(same_path(L"C:\\K\\\\uninstall.exe", L"C:\\K\\.\\uninstall.exe"));
  EXPECT_TRUE(same_path(L"C:\\K/uninstall.exe", L"C:\\K\\uninstall.exe\\"));
  EXPECT_FALSE(same_path(L"C:\\K\\Uninstall.exe", L"C:\\K\\uninstall.exe"));
  EXPECT_FALSE(same_path(L"C:\\K\\uninstall.exe", L"C:\\K\\uninstall.ex"));
  EXPECT_FALSE(same_path(L"\\\\server\\K", L"\\server\\K"));
  EXPECT_FALSE(same_path(L"K\\uninstall.exe", L"\\K\\uninstall.exe"));

  // Unlike same_path, is_same_or_parent ignores letter case; it compares whole components, so
  // "C:\Users\m" is not a parent of "C:\Users\me" although it is a text prefix of it.
  EXPECT_TRUE(is_same_or_parent(L"C:\\Users", L"c:\\users\\me"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\", L"C:\\Users"));
  EXPECT_TRUE(is_same_or_parent(L"C:\\Users\\me\\", L"C:\\Users\\me"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\m", L"C:\\Users\\me"));
  EXPECT_FALSE(is_same_or_parent(L"C:\\Users\\me\\Games", L"C:\\Users\\me"));
}

// ---- the guard ----

std::wstring known_folder(REFKNOWNFOLDERID id) {
  // The shell allocates the returned text, which the caller frees with CoTaskMemFree; it is freed
  // on both paths, and the result stays empty when the lookup fails.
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
  // Several entries below are built from the profile path, so without it they would name the wrong
  // folders; the test stops here instead.
  ASSERT_FALSE(profile.empty());
  const std::wstring local = known_folder(FOLDERID_LocalAppData);
  const std::wstring windows = known_folder(FOLDERID_Windows);
  const std::wstring program_files = known_folder(FOLDERID_ProgramFiles);
  // GetTempPathW returns the length without the terminating null, so the string built from it
  // holds exactly the path, trailing separator included.
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = ::GetTempPathW(MAX_PATH + 1, temp);
  // Every entry must be reported protected: drive roots in any spelling ("C:\windows\.." resolves
  // to the root), the user's and the system's known folders, the folders above them, and
  // product-named folders inside system trees.
  const std::wstring folders[] = {
      L"C:\\",
      L"c:\\",
      L"C:\\.",
      L"C:\\windows\\..",
      profile,
      profile + L"\\",
      profile + L"\\..",  // the folder that holds every profile
      local,
      local + L"\\..",  // AppData
      std::wstring(temp, temp_length),
      // Known folders, each of them (not only a hand-picked few) and the folders above them.
      known_folder(FOLDERID_Desktop),
      known_folder(FOLDERID_Documents),
      known_folder(FOLDERID_Downloads),
      known_folder(FOLDERID_Pictures),
      known_folder(FOLDERID_Music),
      known_folder(FOLDERID_Videos),
      known_folder(FOLDERID_SavedGames),
      known_folder(FOLDERID_Favorites),
      known_folder(FOLDERID_Contacts),
      known_folder(FOLDERID_Links),
      known_folder(FOLDERID_SendTo),
      known_folder(FOLDERID_StartMenu),
      known_folder(FOLDERID_Programs),
      known_folder(FOLDERID_RoamingAppData),
      known_folder(FOLDERID_RoamingAppData) + L"\\Microsoft",
      known_folder(FOLDERID_Public),
      known_folder(FOLDERID_PublicDesktop),
      known_folder(FOLDERID_PublicDocuments),
      // Everything inside the system's own trees.
      windows,
      known_folder(FOLDERID_System),
      windows + L"\\Fonts",
      windows + L"\\system32\\drivers\\Kestrune",
      program_files,
      program_files + L"\\Kestrune",
      known_folder(FOLDERID_ProgramData),
      known_folder(FOLDERID_ProgramData) + L"\\Kestrune",
  };
  // An empty entry means its known folder could not be resolved; it is flagged on its own so the
  // protection check is not taken as covering that folder.
  for (const std::wstring& folder : folders) {
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(is_protected_folder(folder)) << narrow(folder);
  }
  // Below the user's folders is where installations live.
  for (const std::wstring& folder : {local + L"\\Kestrune", local + L"\\Programs\\Kestrune",
                                     known_folder(FOLDERID_Documents) + L"\\Games\\Kestrune",
                                     profile + L"\\Kestrune"}) {
    // Product folders one or more levels below a user folder must stay unprotected, or no
    // installation there could be removed.
    EXPECT_FALSE(is_protected_folder(folder)) << narrow(folder);
  }
  test::TempDir dir;
  // The test's own scratch folder must not count as protected either.
  EXPECT_FALSE(is_protected_folder(dir.path()));
}

TEST(Guard, FollowsTheEnvironmentToo) {
  test::TempDir dir;
  const std::wstring profile = dir / L"profile";
  test::make_folder(profile + L"\\Games\\Kestrune");
  // Before the override the made-up profile is an ordinary folder, which shows the later answers
  // come from the environment.
  EXPECT_FALSE(is_protected_folder(profile));
  test::EnvOverride user(L"USERPROFILE", profile);
  // Once USERPROFILE names the made-up folder, the guard protects it and its parent, while a
  // product folder below it stays removable.
  EXPECT_TRUE(is_protected_folder(profile));
  EXPECT_TRUE(is_protected_folder(dir.path()));
  EXPECT_FALSE(is_protected_folder(profile + L"\\Games\\Kestrune"));
}

TEST(Guard, SeesThroughALinkToAProtectedFolder) {
  test::TempDir dir;
  const std::pair<const wchar_t*, std::wstring> targets[] = {
      {L"profile-link", known_folder(FOLDERID_Profile)},
      {L"pictures-link", known_folder(FOLDERID_Pictures)},
      {L"inf-link", known_folder(FOLDERID_Windows) + L"\\inf"},  // inside the Windows folder
  };
  for (const auto& [name, target] : targets) {
    const std::wstring link = dir / name;
    ASSERT_TRUE(test::exists(target)) << narrow(target);
    // Creating a folder link can be refused on a machine without the needed right; the test is
    // then skipped rather than failed.
    if (!test::make_symlink(link, target, true)) GTEST_SKIP() << "no folder link can be made here";
    EXPECT_TRUE(is_protected_folder(link)) << narrow(target);
    // The extra "." component must not hide the link from the guard.
    EXPECT_TRUE(is_protected_folder(link + L"\\.")) << narrow(target);
    test::remove_symlink(link);  // before the temporary folder's clean-up could reach through it
    // The guard only answers; the link's target must still be in place.
    EXPECT_TRUE(test::exists(target));
  }
}

TEST(Guard, OwnsOnlyTheRecordedFolder) {
  test::TempDir dir;
  const std::wstring folder = dir / L"Kestrune";
  test::make_folder(folder);
  test::make_folder(dir / L"Other");
  struct Case {
    std::wstring folder;
    std::optional<std::wstring> record;
    bool owned;
  };
  // Ownership needs a recorded value that names the same existing folder by an absolute path;
  // spellings that differ only in letter case, separators or ".." still match, while a missing or
  // empty record, another folder, a parent or a child does not.
  const Case cases[] = {
      {folder, folder, true},
      {folder, std::nullopt, false},  // an installation without the record
      {folder, L"", false},
      // Another spelling of the same folder: letter case, separators, "..".
      {folder + L"\\", folder, true},
      {folder, dir / L"KESTRUNE", true},
      {folder, dir / L"Other\\..\\Kestrune", true},
      {folder, dir.path() + L"/Kestrune/", true},
      // Another folder: the value was edited, or names a parent or a child of the record.
      {dir / L"Other", folder, false},
      {dir.path(), folder, false},
      {folder, dir.path(), false},
      {folder + L"\\sub", folder, false},
      {folder, folder + L"x", false},
      // A folder text that depends on the current folder or drive names no folder for sure.
      {L"Kestrune", L"Kestrune", false},
      {L"\\Kestrune", L"\\Kestrune", false},
      {L"C:Kestrune", L"C:Kestrune", false},
      {dir / L"missing", dir / L"missing", false},
  };
  for (const Case& c : cases) {
    // An absent record is printed as "(none)" so it can be told apart from an empty one.
    EXPECT_EQ(is_owned_folder(c.folder, c.record), c.owned)
        << narrow(c.folder) << " recorded as " << (c.record ? narrow(*c.record) : "(none)");
  }
  // A link put where the installation's folder was is not what the installation made.
  const std::wstring link = dir / L"Linked";
  // Even a record naming the link itself is not enough; when no link can be made here this check
  // is left out.
  if (test::make_symlink(link, dir / L"Other", true)) {
    EXPECT_FALSE(is_owned_folder(link, link));
  }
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
    // Each file and both subfolders are made read-only, so remove_tree must succeed despite the
    // attribute on every level.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_EQ(remove_tree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(exists(tree));
  // Only the tree goes; the folder holding it stays.
  EXPECT_TRUE(exists(dir.path()));
}

TEST(RemoveTree, RefusesFilesAndMissingPaths) {
  test::TempDir dir;
  write_file(dir / L"file.txt", "x");
  // A file is refused with an error and kept; a missing path is an error as well rather than a
  // quiet success.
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
  // Share mode 0 opens the file exclusively, so it cannot be deleted while this handle is open.
  HANDLE held = ::CreateFileW((tree + L"\\a\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The held file makes the overall result an error, yet the walk goes on: the sibling folder b
  // and the file z.txt are gone afterwards.
  EXPECT_NE(remove_tree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  ::CloseHandle(held);
  EXPECT_TRUE(exists(tree + L"\\a\\held.txt"));
  EXPECT_FALSE(exists(tree + L"\\b"));
  EXPECT_FALSE(exists(tree + L"\\z.txt"));
}

TEST(RemoveTree, NeverDeletesThroughALink) {
  test::TempDir dir;
  const std::wstring target = dir / L"target";
  test::make_folder(target + L"\\inner");
  write_file(target + L"\\keep.txt", "keep");
  write_file(target + L"\\inner\\keep.txt", "keep");
  const std::wstring tree = dir / L"tree";
  test::make_folder(tree + L"\\sub");
  write_file(tree + L"\\own.txt", "own");
  if (!test::make_symlink(tree + L"\\link", target, true)) GTEST_SKIP() << "no folder link can be made here";
  // Wine shows a Unix link to a file as a plain file, and deleting it deletes the target.
  ASSERT_TRUE(test::make_symlink(tree + L"\\keep.txt", target + L"\\keep.txt", false));
  ASSERT_TRUE(test::make_symlink(tree + L"\\sub\\keep.txt", target + L"\\inner\\keep.txt", false));

  (void)remove_tree(tree);
  EXPECT_FALSE(exists(tree + L"\\own.txt"));
  // The target keeps its entries, and each keep.txt its four bytes, so no deletion reached through
  // a link.
  EXPECT_EQ(test::folder_entries(target), (std::vector<std::wstring>{L"inner", L"keep.txt"}));
  EXPECT_EQ(test::read_file(target + L"\\keep.txt").size(), 4u);
  EXPECT_EQ(test::read_file(target + L"\\inner\\keep.txt").size(), 4u);
  if (test::running_under_wine()) {
    // Wine follows a Unix link in every call that could remove it (delete, rename, remove
    // folder, delete on close), so the links, and the folders holding them, stay.
    EXPECT_EQ(test::folder_entries(tree), (std::vector<std::wstring>{L"keep.txt", L"link", L"sub"}));
    EXPECT_EQ(test::folder_entries(tree + L"\\sub"), std::vector<std::wstring>{L"keep.txt"});
  } else {
    // Outside Wine the links are removed as links, so the whole tree, links included, is gone.
    EXPECT_FALSE(exists(tree));
  }

  // The path itself a link: the link alone may go.
  const std::wstring direct = dir / L"direct";
  ASSERT_TRUE(test::make_symlink(direct, target, true));
  (void)remove_tree(direct);
  // Removing a path that is itself a link must leave every file behind it in place.
  EXPECT_TRUE(exists(target + L"\\inner\\keep.txt"));
  EXPECT_TRUE(exists(target + L"\\keep.txt"));
}

// ---- clearing the installation folder ----

struct Folder {
  // A fixture installation holding the launcher, the uninstaller, nested logs, a read-only user
  // file and a read-only logs folder.
  test::TempDir dir;
  // dir is declared before path, so it is constructed first and path can be built from it;
  // swapping the two members would read a dir not yet constructed.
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
  // The final true asks for the full sweep: every entry goes, read-only ones included, except the
  // running uninstaller's own file.
  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe", true);
  EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{L"uninstall.exe"});
}

TEST(ClearFolder, RecognisesTheUninstallerByItsFinalPath) {
  Folder folder;
  // Another spelling of the same file: letter case, a redundant component, short of a link.
  std::wstring upper = folder.path + L"\\.\\UNINSTALL.EXE";
  clear_installation_folder(folder.path, upper, true);
  EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{L"uninstall.exe"});
}

TEST(ClearFolder, RemovesEveryEntryForAnUninstallerElsewhere) {
  Folder folder;
  write_file(folder.dir / L"uninstall.exe", "a copy");
  // Nothing inside the folder is spared when the running uninstaller lies outside it, and that
  // copy outside is left untouched.
  clear_installation_folder(folder.path, folder.dir / L"uninstall.exe", true);
  EXPECT_TRUE(test::folder_entries(folder.path).empty());
  EXPECT_TRUE(exists(folder.path)) << "the folder itself is left to the self-deletion";
  EXPECT_TRUE(exists(folder.dir / L"uninstall.exe"));

  Folder unknown_own;
  // With no known own path nothing is spared at all.
  clear_installation_folder(unknown_own.path, std::nullopt, true);
  EXPECT_TRUE(test::folder_entries(unknown_own.path).empty());
}

TEST(ClearFolder, LeavesAFileInUse) {
  Folder folder;
  HANDLE held = ::CreateFileW((folder.path + L"\\kestrune.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The exclusively held launcher cannot be deleted; the clearing goes past it and removes the
  // rest.
  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe", true);
  ::CloseHandle(held);
  EXPECT_EQ(test::folder_entries(folder.path), (std::vector<std::wstring>{L"kestrune.exe", L"uninstall.exe"}));
}

TEST(ClearFolder, RemovesLinksWithoutTouchingTheirTargets) {
  Folder folder;
  const std::wstring target = folder.dir / L"saves";
  test::make_folder(target);
  write_file(target + L"\\world.dat", "world");
  if (!test::make_symlink(folder.path + L"\\saves", target, true)) GTEST_SKIP() << "no folder link can be made here";
  // A file link is added next to the folder link, both pointing into the target folder outside the
  // installation.
  ASSERT_TRUE(test::make_symlink(folder.path + L"\\world.lnk", target + L"\\world.dat", false));

  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe", true);
  EXPECT_EQ(test::read_file(target + L"\\world.dat").size(), 5u) << "the file behind the links stays";
  if (test::running_under_wine()) {
    // Wine cannot remove a Unix link through Win32 without following it (see RemoveTree above).
    EXPECT_EQ(test::folder_entries(folder.path), (std::vector<std::wstring>{L"saves", L"uninstall.exe", L"world.lnk"}));
  } else {
    EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{L"uninstall.exe"});
  }
}

// With the sweep off, only the launcher goes, and only as a plain file: a folder or a link bearing
// its name stays, as do the uninstaller, the user's files and subfolders.
TEST(ClearFolder, WithoutTheSweepOnlyTheLauncherGoes) {
  struct Case {
    const char* what;
    std::function<void(const test::TempDir&, const std::wstring& folder)> arrange;
    std::vector<std::wstring> left;
  };
  const Case cases[] = {
      {"the product's files among the user's",
       [](const test::TempDir&, const std::wstring& folder) {
         for (const wchar_t* file : {L"kestrune.exe", L"uninstall.exe", L"notes.txt"}) {
           write_file(folder + L"\\" + file, "x");
         }
       },
       {L"notes.txt", L"sub", L"uninstall.exe"}},
      {"a folder without the product's files",
       [](const test::TempDir&, const std::wstring& folder) { write_file(folder + L"\\setup.exe", "x"); },
       {L"setup.exe", L"sub"}},
      {"a folder named like the launcher",
       [](const test::TempDir&, const std::wstring& folder) {
         test::make_folder(folder + L"\\kestrune.exe");
       },
       {L"kestrune.exe", L"sub"}},
      {"a link named like the launcher, to the user's file",
       [](const test::TempDir& dir, const std::wstring& folder) {
         write_file(dir / L"game.exe", "the user's");
         ASSERT_TRUE(test::make_symlink(folder + L"\\kestrune.exe", dir / L"game.exe", false));
       },
       {L"kestrune.exe", L"sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::wstring folder = dir / L"folder";
    test::make_folder(folder + L"\\sub");
    write_file(folder + L"\\sub\\inner.txt", "x");
    c.arrange(dir, folder);
    // The uninstaller runs from elsewhere, so nothing would be spared as its own file.
    clear_installation_folder(folder, dir / L"uninstall.exe", false);
    EXPECT_EQ(test::folder_entries(folder), c.left);
    EXPECT_TRUE(exists(folder + L"\\sub\\inner.txt"));
    // Only the link case creates game.exe; when it exists, its ten bytes must be intact, proving
    // the link was not followed.
    if (exists(dir / L"game.exe")) {
      EXPECT_EQ(test::read_file(dir / L"game.exe").size(), 10u);
    }
  }
}

TEST(ClearFolder, DoesNothingForAMissingOrEmptyFolder) {
  test::TempDir dir;
  write_file(dir / L"kestrune.exe", "x");
  // Neither call may remove anything: a missing folder and an empty path are both left alone.
  clear_installation_folder(dir / L"missing", std::nullopt, true);
  clear_installation_folder(L"", std::nullopt, true);  // never the current folder
  EXPECT_TRUE(exists(dir / L"kestrune.exe"));
}

}  // namespace
}  // namespace kestrune::uninstall
