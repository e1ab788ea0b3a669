// The removal steps on their own: tree removal, clearing the installation folder, and the
// whole removal under a throwaway layout (the registration's and the removal's lists agree).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "core/product.hpp"
#include "install/layout.hpp"
#include "install/owned_folder_record.hpp"
#include "install/registration.hpp"
#include "install/shortcuts.hpp"
#include "uninstall/removal.hpp"
#include "uninstall/uninstall_support.hpp"
#include "win/files.hpp"

namespace kestrune::uninstall {
namespace {

using test::exists;
using test::folder_entries;
using test::narrow;
using test::write_file;

// The files and the folders are all made read-only, so remove_tree has to clear that attribute
// before it can delete each of them. The tree's own parent must survive.
TEST(RemoveTree, RemovesNestedReadOnlyFilesAndFolders) {
  test::TempDir dir;
  const std::wstring tree = dir / L"tree";
  test::make_folder(tree + L"\\sub\\deeper");
  write_file(tree + L"\\top.txt", "a");
  write_file(tree + L"\\sub\\deeper\\leaf.txt", "b");
  for (const std::wstring& path :
       {tree + L"\\top.txt", tree + L"\\sub\\deeper\\leaf.txt", tree + L"\\sub\\deeper", tree + L"\\sub"}) {
    // OR-ing the flag into the current attributes keeps FILE_ATTRIBUTE_DIRECTORY on the folders
    // while adding the read-only bit.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_EQ(win::remove_tree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(exists(dir.path()));
}

// remove_tree takes only an existing folder. A plain file gives an error and stays, and a missing
// path also gives an error rather than success.
TEST(RemoveTree, RefusesFilesAndMissingPaths) {
  test::TempDir dir;
  write_file(dir / L"file.txt", "x");
  EXPECT_NE(win::remove_tree(dir / L"file.txt"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(exists(dir / L"file.txt"));
  EXPECT_NE(win::remove_tree(dir / L"missing"), static_cast<DWORD>(ERROR_SUCCESS));
}

// A file opened with share mode 0 cannot be deleted. The removal still takes the other entries
// ("b" and "z.txt") and reports failure, instead of stopping at the first error.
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
  // The handle is still open at this point, so the failure is seen while the file is locked.
  EXPECT_NE(win::remove_tree(tree), static_cast<DWORD>(ERROR_SUCCESS));
  ::CloseHandle(held);
  // Only the locked file survives, which leaves its folder "a" behind as well.
  EXPECT_TRUE(exists(tree + L"\\a\\held.txt"));
  EXPECT_FALSE(exists(tree + L"\\b"));
  EXPECT_FALSE(exists(tree + L"\\z.txt"));
}

// Three links lead into target: one folder link and two file links, one of them nested in sub.
// Whatever remove_tree does with the links, nothing inside target may be deleted or emptied.
TEST(RemoveTree, NeverDeletesThroughALink) {
  test::TempDir dir;
  const std::wstring target = dir / L"target";
  test::make_folder(target + L"\\inner");
  write_file(target + L"\\keep.txt", "keep");
  write_file(target + L"\\inner\\keep.txt", "keep");
  const std::wstring tree = dir / L"tree";
  test::make_folder(tree + L"\\sub");
  write_file(tree + L"\\own.txt", "own");
  // Creating a symbolic link can need extra privilege, so the test is skipped rather than failed
  // when the folder link cannot be made.
  if (!test::make_symlink(tree + L"\\link", target, true)) GTEST_SKIP() << "no folder link can be made here";
  // Wine shows a Unix link to a file as a plain file, and deleting it deletes the target.
  ASSERT_TRUE(test::make_symlink(tree + L"\\keep.txt", target + L"\\keep.txt", false));
  ASSERT_TRUE(test::make_symlink(tree + L"\\sub\\keep.txt", target + L"\\inner\\keep.txt", false));

  (void)win::remove_tree(tree);
  EXPECT_FALSE(exists(tree + L"\\own.txt"));
  // Both the names and the sizes are checked. Each "keep" file holds 4 bytes, so a truncated file
  // would show even if its name remained.
  EXPECT_EQ(test::folder_entries(target), (std::vector<std::wstring>{L"inner", L"keep.txt"}));
  EXPECT_EQ(test::read_file(target + L"\\keep.txt").size(), 4u);
  EXPECT_EQ(test::read_file(target + L"\\inner\\keep.txt").size(), 4u);
  if (test::running_under_wine()) {
    // Wine follows a Unix link in every call that could remove it (delete, rename, remove
    // folder, delete on close), so the links, and the folders holding them, stay.
    EXPECT_EQ(test::folder_entries(tree), (std::vector<std::wstring>{L"keep.txt", L"link", L"sub"}));
    EXPECT_EQ(test::folder_entries(tree + L"\\sub"), std::vector<std::wstring>{L"keep.txt"});
  } else {
    // On Windows the links go as links, so the whole tree goes, sub included.
    EXPECT_FALSE(exists(tree));
  }

  // The path itself a link: the link alone may go.
  const std::wstring direct = dir / L"direct";
  // When the path itself is a folder link, only the link may be removed, and the files it leads to
  // stay.
  ASSERT_TRUE(test::make_symlink(direct, target, true));
  (void)win::remove_tree(direct);
  EXPECT_TRUE(exists(target + L"\\inner\\keep.txt"));
  EXPECT_TRUE(exists(target + L"\\keep.txt"));
}

// The ClearFolder tests share this installation folder inside a temp dir. It holds the launcher,
// the uninstaller, a nested logs folder and a file of the user's, with read-only attributes on the
// file and on logs.
struct Folder {
  test::TempDir dir;
  // This is declared after dir, so dir is constructed first and path can be built from it.
  // Reordering the members would break that.
  std::wstring path = dir / L"Kestrune";
  Folder() {
    test::make_folder(path + L"\\logs\\old");
    write_file(path + L"\\kestrune.exe", "launcher");
    write_file(path + L"\\uninstall.exe", "uninstaller");
    write_file(path + L"\\logs\\old\\1.log", "log");
    // options.txt and the logs folder are made read-only next, so clearing must cope with the
    // attribute on both a file and a folder.
    write_file(path + L"\\options.txt", "user's");
    ::SetFileAttributesW((path + L"\\options.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW((path + L"\\logs").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  }
};

// With FolderClaim::everything and the uninstaller inside the folder, every entry but that file
// goes, nested and read-only ones included.
TEST(ClearFolder, KeepsOnlyTheRunningUninstaller) {
  Folder folder;
  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe", FolderClaim::everything);
  EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{product::kUninstallerExe});
}

// The running uninstaller is matched by the file it names, not by the spelling passed. So
// "\\.\\UNINSTALL.EXE" still spares uninstall.exe.
TEST(ClearFolder, RecognisesTheUninstallerByItsFinalPath) {
  Folder folder;
  // Another spelling of the same file: letter case, a redundant component, short of a link.
  std::wstring upper = folder.path + L"\\.\\UNINSTALL.EXE";
  clear_installation_folder(folder.path, upper, FolderClaim::everything);
  EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{product::kUninstallerExe});
}

// An uninstaller outside the folder spares nothing inside the folder, and the copy outside is left
// alone.
TEST(ClearFolder, RemovesEveryEntryForAnUninstallerElsewhere) {
  Folder folder;
  write_file(folder.dir / product::kUninstallerExe, "a copy");
  clear_installation_folder(folder.path, folder.dir / product::kUninstallerExe, FolderClaim::everything);
  EXPECT_TRUE(test::folder_entries(folder.path).empty());
  EXPECT_TRUE(exists(folder.path)) << "the folder itself is left to the self-deletion";
  EXPECT_TRUE(exists(folder.dir / product::kUninstallerExe));

  // With no uninstaller path at all (std::nullopt), every entry is removed as well.
  Folder unknown_own;
  clear_installation_folder(unknown_own.path, std::nullopt, FolderClaim::everything);
  EXPECT_TRUE(test::folder_entries(unknown_own.path).empty());
}

// A launcher held open with share mode 0 cannot be deleted. Clearing skips it and still removes
// everything else, so it stays beside the uninstaller.
TEST(ClearFolder, LeavesAFileInUse) {
  Folder folder;
  HANDLE held =
      ::CreateFileW((folder.path + L"\\kestrune.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe", FolderClaim::everything);
  ::CloseHandle(held);
  EXPECT_EQ(test::folder_entries(folder.path),
            (std::vector<std::wstring>{product::kLauncherExe, product::kUninstallerExe}));
}

// Both links inside the folder lead to the user's saves. Clearing must leave "world.dat" with its
// 5 bytes whether or not the links themselves can go.
TEST(ClearFolder, RemovesLinksWithoutTouchingTheirTargets) {
  Folder folder;
  const std::wstring target = folder.dir / L"saves";
  test::make_folder(target);
  write_file(target + L"\\world.dat", "world");
  if (!test::make_symlink(folder.path + L"\\saves", target, true)) GTEST_SKIP() << "no folder link can be made here";
  ASSERT_TRUE(test::make_symlink(folder.path + L"\\world.lnk", target + L"\\world.dat", false));

  clear_installation_folder(folder.path, folder.path + L"\\uninstall.exe", FolderClaim::everything);
  EXPECT_EQ(test::read_file(target + L"\\world.dat").size(), 5u) << "the file behind the links stays";
  if (test::running_under_wine()) {
    // Wine cannot remove a Unix link through Win32 without following it (see RemoveTree above).
    EXPECT_EQ(test::folder_entries(folder.path),
              (std::vector<std::wstring>{L"saves", product::kUninstallerExe, L"world.lnk"}));
  } else {
    EXPECT_EQ(test::folder_entries(folder.path), std::vector<std::wstring>{product::kUninstallerExe});
  }
}

// With FolderClaim::product_files only the launcher and uninstaller files go. User files,
// subfolders and their contents stay. An entry that has a product file's name but is a folder or a
// link also stays.
TEST(ClearFolder, WithoutTheSweepOnlyTheProductFilesGo) {
  // what labels the case through SCOPED_TRACE, arrange adds the case's entries, and left lists the
  // entries expected afterwards.
  struct Case {
    const char* what;
    std::function<void(const test::TempDir&, const std::wstring& folder)> arrange;
    std::vector<std::wstring> left;
  };
  // Every case starts from a folder holding sub\\inner.txt, which is why "sub" appears in each
  // expected list.
  const Case cases[] = {
      {"the product's files among the user's",
       [](const test::TempDir&, const std::wstring& folder) {
         for (const wchar_t* file : {product::kLauncherExe, product::kUninstallerExe, L"notes.txt"}) {
           write_file(folder + L"\\" + file, "x");
         }
       },
       {L"notes.txt", L"sub"}},
      {"a folder without the product's files",
       [](const test::TempDir&, const std::wstring& folder) { write_file(folder + L"\\setup.exe", "x"); },
       {L"setup.exe", L"sub"}},
      {"a folder named like the launcher",
       [](const test::TempDir&, const std::wstring& folder) { test::make_folder(folder + L"\\kestrune.exe"); },
       {product::kLauncherExe, L"sub"}},
      {"a link named like the launcher, to the user's file",
       [](const test::TempDir& dir, const std::wstring& folder) {
         write_file(dir / L"game.exe", "the user's");
         // An ASSERT inside the lambda returns only from the lambda, so the loop still runs the
         // clearing and checks for this case.
         ASSERT_TRUE(test::make_symlink(folder + L"\\kestrune.exe", dir / L"game.exe", false));
       },
       {product::kLauncherExe, L"sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh TempDir, so one case's files cannot affect the next.
    test::TempDir dir;
    const std::wstring folder = dir / L"folder";
    test::make_folder(folder + L"\\sub");
    write_file(folder + L"\\sub\\inner.txt", "x");
    c.arrange(dir, folder);
    // The uninstaller runs from elsewhere, so nothing would be spared as its own file.
    clear_installation_folder(folder, dir / product::kUninstallerExe, FolderClaim::product_files);
    EXPECT_EQ(test::folder_entries(folder), c.left);
    EXPECT_TRUE(exists(folder + L"\\sub\\inner.txt"));
    // Only the link case makes game.exe. Its 10 bytes ("the user's") must survive, whatever
    // happens to the link.
    if (exists(dir / L"game.exe")) {
      EXPECT_EQ(test::read_file(dir / L"game.exe").size(), 10u);
    }
  }
}

// With FolderClaim::nothing even the launcher and the uninstaller stay, along with the user's
// notes.
TEST(ClearFolder, AFolderThatLeadsElsewhereKeepsEvenTheProductFiles) {
  test::TempDir dir;
  for (const wchar_t* file : {product::kLauncherExe, product::kUninstallerExe, L"notes.txt"}) {
    write_file(dir / file, "x");
  }
  clear_installation_folder(dir.path(), dir / L"elsewhere\\uninstall.exe", FolderClaim::nothing);
  EXPECT_EQ(test::folder_entries(dir.path()),
            (std::vector<std::wstring>{product::kLauncherExe, L"notes.txt", product::kUninstallerExe}));
}

// A missing folder and an empty path both do nothing. The launcher written beside the missing
// folder stays.
TEST(ClearFolder, DoesNothingForAMissingOrEmptyFolder) {
  test::TempDir dir;
  write_file(dir / product::kLauncherExe, "x");
  clear_installation_folder(dir / L"missing", std::nullopt, FolderClaim::everything);
  clear_installation_folder(L"", std::nullopt, FolderClaim::everything);  // never the current folder
  EXPECT_TRUE(exists(dir / product::kLauncherExe));
}

// ---- the whole removal ----

// A user with the product installed under a throwaway key and folders of its own.
class RemoveInstallation : public ::testing::Test {
 protected:
  // FakeProfile supplies the throwaway root, the layout and the mapping of registry paths through
  // key(). folder_ and own_ are built from it, in declaration order.
  test::FakeProfile user_;
  const std::wstring folder_ = user_.default_folder();
  // own_ is passed as the running uninstaller, so clearing the installation folder spares it.
  const std::wstring own_ = folder_ + L"\\" + product::kUninstallerExe;

  // The desktop folder exists from the start, so the tests can list it and check what the removal
  // left there.
  RemoveInstallation() { test::make_folder(user_.desktop_folder()); }
};

// Nothing is installed here. Keys whose names only begin like the product's, and a stray file,
// must survive, and the removal must not create any key.
TEST_F(RemoveInstallation, WithNoneOfTheKeysTouchesNothingElse) {
  // Neighbours whose names begin like the product's keys.
  const std::wstring neighbours[] = {
      user_.key(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune Beta"),
      user_.key(L"Software\\KestruneTests\\neighbour"),
      user_.key(L"Software\\Classes\\kestrune-dev"),
  };
  for (const std::wstring& key : neighbours) test::set_string(key, L"", L"keep");
  write_file(user_.root() / L"file.txt", "keep");
  const std::vector<std::wstring> before = folder_entries(user_.root().path());

  remove_installation(user_.layout(), user_.root() / L"missing", std::nullopt, FolderClaim::everything, true);

  for (const std::wstring& key : neighbours) EXPECT_TRUE(test::key_exists(key)) << narrow(key);
  // Each key in install::kOwnedKeys is still absent afterwards, so the removal made none of them.
  for (const wchar_t* key : install::kOwnedKeys) EXPECT_FALSE(test::key_exists(user_.key(key))) << narrow(key);
  EXPECT_EQ(folder_entries(user_.root().path()), before);
  // The home folder still holds only the Desktop folder the fixture made.
  EXPECT_EQ(folder_entries(user_.home()), std::vector<std::wstring>{L"Desktop"});
}

// With the app-data and profile folders unknown, the links and data under them stay. The
// installation folder is still cleared and the vendor key is still removed.
TEST_F(RemoveInstallation, SkipsTheStepsWhoseFolderIsUnknown) {
  test::install_product(user_, folder_);
  install::Layout layout = user_.layout();
  layout.roaming_app_data.reset();
  layout.local_app_data.reset();
  layout.profile.reset();
  remove_installation(layout, folder_, own_, FolderClaim::everything, true);
  EXPECT_TRUE(exists(user_.start_menu_link()));
  EXPECT_TRUE(exists(user_.desktop_link()));
  test::expect_data(user_, true);
  EXPECT_EQ(folder_entries(folder_), std::vector<std::wstring>{product::kUninstallerExe})
      << "the folder does not need them";
  EXPECT_FALSE(test::key_exists(user_.key(product::kVendorKey)));
}

TEST_F(RemoveInstallation, SkipsTheStepsWhoseFolderIsRelative) {
  // An empty variable gives a relative folder, which would name another place for every
  // current folder: nothing there is removed, the current folder's least of all.
  test::install_product(user_, folder_);
  // The links and the data folder are made under a temp dir that becomes the current folder, so
  // any empty path taken as relative would resolve to them.
  const test::TempDir current;
  const std::wstring start_menu = current / L"Microsoft\\Windows\\Start Menu\\Programs\\" + product::kStartMenuFolder;
  const std::wstring start_menu_link = start_menu + L"\\" + product::kLinkName;
  const std::wstring desktop_link = current / L"Desktop\\" + product::kLinkName;
  test::make_folder(start_menu);
  write_file(start_menu_link, "link");
  test::make_folder(current / L"Desktop");
  write_file(desktop_link, "link");
  test::make_folder(current / product::kDataFolder);
  // The current folder is saved and restored around the removal, so later tests do not run inside
  // the temp dir.
  wchar_t saved[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(current.path().c_str()));
  install::Layout layout = user_.layout();
  layout.roaming_app_data = L"";
  layout.local_app_data = L"";
  layout.profile = L"";
  remove_installation(layout, folder_, own_, FolderClaim::everything, true);
  ::SetCurrentDirectoryW(saved);
  // The current folder keeps exactly what was put there, and the registry key is still removed.
  EXPECT_EQ(folder_entries(current.path()),
            (std::vector<std::wstring>{L"Desktop", L"Microsoft", product::kDataFolder}));
  EXPECT_TRUE(exists(desktop_link));
  EXPECT_TRUE(exists(start_menu_link));
  EXPECT_FALSE(test::key_exists(user_.key(product::kVendorKey)));
}

TEST_F(RemoveInstallation, TakesAwayEverythingTheRegistrationWrote) {
  // The installation's writing steps, under the same layout, then the removal: nothing of the
  // product is left under the layout's root or in its folders.
  test::make_folder(folder_);
  const std::wstring launcher = folder_ + L"\\" + product::kLauncherExe;
  write_file(launcher, "launcher");
  write_file(own_, "uninstaller");
  // These are the installer's own writes: the owned-folder record, each owned link to the
  // launcher, and the registration.
  ASSERT_TRUE(install::write_owned_folder_record(user_.layout(), folder_));
  for (const install::OwnedLink& link : install::kOwnedLinks) {
    const Status made = install::create_link(user_.layout(), link, launcher);
    ASSERT_TRUE(made.ok()) << made.error();
  }
  const Status registered = install::register_product(user_.layout(), folder_, launcher, own_);
  ASSERT_TRUE(registered.ok()) << registered.error();
  // A non-empty Software key proves the registration wrote something, so the emptiness checks
  // below mean something.
  ASSERT_FALSE(test::key_names(user_.key(L"Software")).empty());

  remove_installation(user_.layout(), folder_, own_, FolderClaim::everything, false);
  // Only the parents the keys were made under stay (on a real system, HKCU's own).
  EXPECT_EQ(test::key_names(user_.key(L"Software")), (std::vector<std::wstring>{L"Classes", L"Microsoft"}));
  EXPECT_TRUE(test::key_names(user_.key(L"Software\\Classes")).empty());
  EXPECT_TRUE(test::key_names(user_.key(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")).empty());
  // The start-menu folder goes as a whole, while the desktop folder stays but is emptied. The
  // installation folder keeps only the running uninstaller.
  EXPECT_FALSE(exists(user_.start_menu_folder()));
  EXPECT_EQ(folder_entries(user_.desktop_folder()), std::vector<std::wstring>{});
  EXPECT_EQ(folder_entries(folder_), std::vector<std::wstring>{product::kUninstallerExe});
}

}  // namespace
}  // namespace kestrune::uninstall
