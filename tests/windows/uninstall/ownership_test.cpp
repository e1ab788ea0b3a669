// What the real uninstall.exe removes from the folders a user can really end up with: each
// situation is installed through the installation pipeline (the uninstaller it writes is the
// one this build carries), changed as the launcher or the user would change it, and then
// `uninstall.exe /S` runs as its own process. Everything is checked from outside.
//
// The shell folders (Pictures, Music, ...) are the Wine prefix's own: the uninstaller asks the
// system for them, and Wine answers with the prefix's folders whatever the environment says.
// They are only used under Wine, and only when they are real folders of the prefix, never
// links to the home folder of whoever runs the tests.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <functional>

#include "core/product.hpp"
#include "install/install.hpp"
#include "install/owned_folder_record.hpp"
#include "install/ownership.hpp"
#include "payload/payload.hpp"
#include "support/process_tree.hpp"
#include "uninstall/guard.hpp"
#include "uninstall/uninstall_support.hpp"

namespace kestrune::uninstall {
namespace {

using test::exists;
using test::folder_entries;
using test::known_folder;
using test::narrow;
using test::write_file;
using namespace std::chrono_literals;

class NullEvents final : public EventSink {
 public:
  void emit(std::string_view, const Json&) noexcept override {}
};

bool is_real_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// What one situation needs besides the fake user.
struct Place {
  test::FakeProfile& user;
  const test::TempDir& outside;  // the user's data elsewhere, which no uninstall may touch
};

struct Situation {
  const char* what;
  std::function<std::wstring(Place&)> folder;  // where the user installs; empty: skip
  // The folder's contents before the installation, relative to it; they must all stay.
  std::vector<std::wstring> foreign;
  // After the installation: what the launcher or the user did (files, links, registry edits).
  std::function<void(Place&, const std::wstring& folder)> later = [](Place&, const std::wstring&) {};
  std::vector<std::wstring> arguments = {L"/S"};
  // Whether the folder is gone at the end (it was the product's and nothing was left in it).
  bool folder_gone = false;
  // What else must hold at the end.
  std::function<void(Place&, const std::wstring& folder)> check = [](Place&, const std::wstring&) {};
  // Whether the uninstaller was pointed at the folder, so that its launcher must be gone.
  bool pointed_at = true;
  // Before the installation: what an older installation left there (need not stay).
  std::function<void(Place&, const std::wstring& folder)> earlier = [](Place&, const std::wstring&) {};
  // Whether the uninstaller runs from a copy elsewhere rather than from the folder.
  bool from_copy = false;
};

void make_outside_data(const test::TempDir& outside) {
  test::make_folder(outside / L"saves\\world");
  write_file(outside / L"saves\\world\\level.dat", "level");
  write_file(outside / L"options.txt", "options");
}

void expect_outside_data_whole(const test::TempDir& outside) {
  EXPECT_EQ(test::read_file(outside / L"saves\\world\\level.dat").size(), 5u) << "outside data lost";
  EXPECT_EQ(test::read_file(outside / L"options.txt").size(), 7u) << "outside data lost";
}

// Takes away an installation that holds nothing but the product's two files, folder and all, so
// that a link can take the folder's place.
void remove_installed_folder(const std::wstring& folder) {
  for (const wchar_t* name : {product::kLauncherExe, product::kUninstallerExe})
    ASSERT_TRUE(::DeleteFileW((folder + L"\\" + name).c_str())) << narrow(name);
  ASSERT_TRUE(::RemoveDirectoryW(folder.c_str()));
}

class Ownership : public ::testing::Test {
 protected:
  static void install(const test::FakeProfile& user, const std::wstring& folder) {
    NullEvents events;
    const Result<InstallResult> installed = install::run_install(
        events, {narrow(folder), false, false, false}, {launcher_payload(), uninstaller_image()}, user.layout());
    ASSERT_TRUE(installed.ok()) << installed.error();
  }
};

TEST_F(Ownership, AnUninstallRemovesOnlyWhatTheProductOwns) {
  const bool wine = test::running_under_wine();
  // One of the prefix's shell folders, made sure to be a real folder of the prefix.
  const auto shell_folder = [wine](REFKNOWNFOLDERID id) {
    return [wine, folder_id = KNOWNFOLDERID(id)](Place&) -> std::wstring {
      if (!wine) return {};  // on Windows that would be the user's own folder
      const std::wstring path = known_folder(folder_id);
      if (!is_real_folder(path)) {
        ADD_FAILURE() << narrow(path) << " is not a real folder of the prefix (a link to the home folder?)";
        return {};
      }
      return path;
    };
  };
  // A folder with a general name is one that people fill later: only the product's files go.
  const auto expect_later_files_kept_setup = [](Place&, const std::wstring& folder) {
    test::make_folder(folder + L"\\OtherGame");
    write_file(folder + L"\\OtherGame\\save.dat", "save");
  };
  const auto expect_later_files_kept = [](Place&, const std::wstring& folder) {
    EXPECT_EQ(folder_entries(folder), std::vector<std::wstring>{L"OtherGame"});
    EXPECT_EQ(test::read_file(folder + L"\\OtherGame\\save.dat").size(), 4u);
  };
  const auto kept_links = [wine](Place& place, const std::wstring& folder) {
    expect_outside_data_whole(place.outside);
    // Windows removes the links themselves, and the emptied folder goes. Wine cannot remove a
    // Unix link without following it (every call acts on the target), so there the links and
    // with them the folder stay.
    if (wine) {
      EXPECT_EQ(folder_entries(folder), (std::vector<std::wstring>{L"options.txt", L"saves"}));
    } else {
      EXPECT_FALSE(exists(folder));
    }
  };

  const Situation situations[] = {
      {"the default folder, with what the launcher made later",
       [](Place& place) { return place.user.default_folder(); },
       {},
       [](Place&, const std::wstring& folder) {
         test::make_folder(folder + L"\\versions\\1.21");
         write_file(folder + L"\\versions\\1.21\\client.jar", "jar");
         write_file(folder + L"\\launcher.log", "log");
         ::SetFileAttributesW((folder + L"\\launcher.log").c_str(), FILE_ATTRIBUTE_READONLY);
       },
       {L"/S"},
       true},
      {"a folder that already held the user's files",
       [](Place& place) { return place.user.root() / L"Games"; },
       {L"save.dat", L"mods\\mod.jar"}},
      {"an older installation in the proposed folder, without the record, installed over",
       [](Place& place) { return place.user.default_folder(); },
       {},
       [](Place&, const std::wstring&) {},
       {L"/S"},
       true,
       [](Place&, const std::wstring&) {},
       true,
       [](Place&, const std::wstring& folder) {
         test::make_folder(folder + L"\\versions\\1.20");
         write_file(folder + L"\\versions\\1.20\\client.jar", "jar");
         write_file(folder + L"\\launcher.log", "log");
         write_file(folder + L"\\" + product::kLauncherExe, "an older launcher");
         test::copy_file(test::built_program(product::kUninstallerExe), folder + L"\\" + product::kUninstallerExe);
       }},
      {"a general folder the setup made, filled by the user later",
       [](Place& place) { return place.user.root() / L"Games"; },
       {},
       expect_later_files_kept_setup,
       {L"/S"},
       false,
       expect_later_files_kept},
      {"a general folder found empty, filled by the user later",
       [](Place& place) { return place.user.root() / L"Games2"; },
       {},
       expect_later_files_kept_setup,
       {L"/S"},
       false,
       expect_later_files_kept,
       true,
       [](Place&, const std::wstring& folder) { test::make_folder(folder); }},
      {"the product's folder the setup made inside a general one, with what the launcher made",
       [](Place& place) { return place.user.root() / L"Games\\Kestrune"; },
       {},
       [](Place&, const std::wstring& folder) {
         test::make_folder(folder + L"\\versions\\1.21");
         write_file(folder + L"\\versions\\1.21\\client.jar", "jar");
         write_file(folder + L"\\launcher.log", "log");
       },
       {L"/S"},
       true,
       [](Place& place, const std::wstring&) {
         EXPECT_EQ(folder_entries(place.user.root() / L"Games"), std::vector<std::wstring>{});
       }},
      {"a folder above the installation replaced by a link to the user's own folder",
       [](Place& place) { return place.user.root() / L"P\\Kestrune"; },
       {},
       [](Place& place, const std::wstring& folder) {
         const test::TempDir& root = place.user.root();
         remove_installed_folder(folder);
         ASSERT_TRUE(::RemoveDirectoryW((root / L"P").c_str()));
         test::make_folder(root / L"UserP\\Kestrune\\deep");
         write_file(root / L"UserP\\Kestrune\\mine.txt", "mine");
         write_file(root / L"UserP\\Kestrune\\deep\\save.dat", "save");
         ASSERT_TRUE(test::make_symlink(root / L"P", root / L"UserP", true));
       },
       {L"/S"},
       false,
       [](Place& place, const std::wstring&) {
         const test::TempDir& root = place.user.root();
         test::remove_symlink(root / L"P");
         EXPECT_EQ(test::read_file(root / L"UserP\\Kestrune\\mine.txt").size(), 4u);
         EXPECT_EQ(test::read_file(root / L"UserP\\Kestrune\\deep\\save.dat").size(), 4u);
       },
       true,
       [](Place&, const std::wstring&) {},
       true},
      {"the installation folder replaced by a link to the user's folder with a kestrune.exe",
       [](Place& place) { return place.user.root() / L"Games\\Kestrune"; },
       {},
       [](Place& place, const std::wstring& folder) {
         const test::TempDir& root = place.user.root();
         remove_installed_folder(folder);
         test::make_folder(root / L"UserK");
         write_file(root / L"UserK\\kestrune.exe", "the user's");
         write_file(root / L"UserK\\notes.txt", "notes");
         ASSERT_TRUE(test::make_symlink(folder, root / L"UserK", true));
       },
       {L"/S"},
       false,
       [](Place& place, const std::wstring& folder) {
         const test::TempDir& root = place.user.root();
         test::remove_symlink(folder);
         EXPECT_EQ(test::read_file(root / L"UserK\\kestrune.exe").size(), 10u);
         EXPECT_EQ(test::read_file(root / L"UserK\\notes.txt").size(), 5u);
       },
       false,
       [](Place&, const std::wstring&) {},
       true},
      {"Pictures with a photo", shell_folder(FOLDERID_Pictures), {L"photo.jpg"}},
      {"Music, empty before the installation", shell_folder(FOLDERID_Music), {}},
      {"Saved Games with a save", shell_folder(FOLDERID_SavedGames), {L"World\\level.dat"}},
      {"Public", shell_folder(FOLDERID_Public), {L"readme.txt"}},
      {"Downloads holding nothing but the two product files", shell_folder(FOLDERID_Downloads), {}},
      {"the user profile", [](Place& place) { return place.user.home(); }, {L"notes.txt", L"Desktop\\photo.jpg"}},
      {"the user profile, the uninstaller started from a copy elsewhere",
       [](Place& place) { return place.user.home(); },
       {L"notes.txt"},
       [](Place&, const std::wstring&) {},
       {L"/S"},
       false,
       [](Place&, const std::wstring& folder) {
         EXPECT_FALSE(exists(folder + L"\\" + product::kUninstallerExe)) << "a product file";
       },
       true,
       [](Place&, const std::wstring&) {},
       true},
      {"links inside the installation folder to the user's data elsewhere",
       [](Place& place) { return place.user.default_folder(); },
       {},
       [](Place& place, const std::wstring& folder) {
         make_outside_data(place.outside);
         ASSERT_TRUE(test::make_symlink(folder + L"\\saves", place.outside / L"saves", true));
         ASSERT_TRUE(test::make_symlink(folder + L"\\options.txt", place.outside / L"options.txt", false));
       },
       {L"/S"},
       !wine,
       kept_links},
      {"an owned folder, with the folder value edited to name the user's folder",
       [](Place& place) { return place.user.default_folder(); },
       {},
       [](Place& place, const std::wstring&) {
         const std::wstring other = place.user.root() / L"Games";
         test::make_folder(other);
         write_file(other + L"\\save.dat", "save");
         write_file(other + L"\\" + product::kLauncherExe, "a launcher the user copied there");
         test::set_string(place.user.key(product::kAppKey), L"", other);
       },
       {L"/S"},
       false,
       [](Place& place, const std::wstring& folder) {
         EXPECT_EQ(folder_entries(place.user.root() / L"Games"), std::vector<std::wstring>{L"save.dat"});
         EXPECT_TRUE(exists(folder + L"\\" + product::kLauncherExe)) << "the uninstaller was not pointed there";
       },
       false},
      {"purging data whose folders are, or hold, links to the user's data elsewhere",
       [](Place& place) { return place.user.default_folder(); },
       {},
       [](Place& place, const std::wstring&) {
         make_outside_data(place.outside);
         ASSERT_TRUE(test::make_symlink(place.user.roaming_data(), place.outside / L"saves", true));
         test::make_folder(place.user.local_data());
         ASSERT_TRUE(
             test::make_symlink(place.user.local_data() + L"\\options.txt", place.outside / L"options.txt", false));
       },
       {L"/S", L"/purge-data"},
       true,
       [wine](Place& place, const std::wstring&) {
         expect_outside_data_whole(place.outside);
         // The links themselves go where the system can remove them.
         EXPECT_EQ(exists(place.user.roaming_data()), wine);
         EXPECT_EQ(exists(place.user.local_data()), wine);
       }},
  };

  test::ProcessTree tree;
  tree.join();  // every uninstaller run below and its self-deletion
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.what);
    // uninstall.exe knows only the current user's keys: the real ones, saved and put back.
    test::FakeProfile user(test::FakeProfile::Keys::real);
    test::make_folder(user.desktop_folder());
    const test::TempDir outside;
    Place place{user, outside};
    const std::wstring folder = s.folder(place);
    if (folder.empty()) continue;
    s.earlier(place, folder);
    const bool existed = exists(folder);
    for (const std::wstring& entry : s.foreign) {
      const std::wstring path = folder + L"\\" + entry;
      test::make_folder(path.substr(0, path.rfind(L'\\')));
      write_file(path, "the user's");
    }
    const std::vector<std::wstring> before = folder_entries(folder);

    install(user, folder);
    const std::wstring uninstaller_path =
        s.from_copy ? outside / product::kUninstallerExe : folder + L"\\" + product::kUninstallerExe;
    if (s.from_copy) test::copy_file(folder + L"\\" + product::kUninstallerExe, uninstaller_path);
    s.later(place, folder);
    test::Child uninstaller(uninstaller_path, s.arguments);
    EXPECT_EQ(uninstaller.wait(), 0u);
    // The self-deletion waits two seconds before it deletes the uninstaller and the folder;
    // once it has ended, whatever it was going to delete is gone.
    ASSERT_TRUE(tree.wait_until_empty());
    if (s.folder_gone) {
      EXPECT_FALSE(exists(folder)) << narrow(folder) << " stays";
    } else {
      EXPECT_TRUE(exists(folder));
      EXPECT_NE(exists(folder + L"\\" + product::kLauncherExe), s.pointed_at);
      for (const std::wstring& entry : s.foreign) {
        EXPECT_EQ(test::read_file(folder + L"\\" + entry).size(), 10u) << narrow(entry);
      }
      for (const std::wstring& entry : before) EXPECT_TRUE(exists(folder + L"\\" + entry)) << narrow(entry);
    }
    EXPECT_FALSE(test::key_exists(user.key(product::kVendorKey))) << "the rest of the removal ran";
    s.check(place, folder);

    // The prefix's own folders are left as they were found.
    if (existed && !folder.starts_with(user.root().path())) {
      for (const std::wstring& entry : s.foreign) {
        ::DeleteFileW((folder + L"\\" + entry).c_str());
        if (const std::size_t slash = entry.find(L'\\'); slash != std::wstring::npos) {
          ::RemoveDirectoryW((folder + L"\\" + entry.substr(0, slash)).c_str());
        }
      }
      for (const wchar_t* name : {product::kUninstallerExe, product::kLauncherExe}) {
        ::DeleteFileW((folder + L"\\" + name).c_str());
      }
    }
  }
}

TEST_F(Ownership, ADriveRootKeepsEverythingButTheProductFiles) {
  // A drive of its own that names a temporary folder, so that no real drive is at stake.
  const test::TempDir backing;
  write_file(backing / L"notes.txt", "the user's");
  test::make_folder(backing / L"Photos");
  write_file(backing / L"Photos\\photo.jpg", "the user's");
  const test::MappedDrive drive(backing.path());
  ASSERT_FALSE(drive.root().empty()) << "no drive letter could be made";
  test::FakeProfile user(test::FakeProfile::Keys::real);

  install(user, drive.root());
  test::ProcessTree tree;
  tree.join();  // the uninstaller and its self-deletion
  test::Child uninstaller(drive.root() + product::kUninstallerExe, {L"/S", L"/purge-data"});
  EXPECT_EQ(uninstaller.wait(), 0u);
  ASSERT_TRUE(tree.wait_until_empty());
  EXPECT_FALSE(exists(backing / product::kLauncherExe));
  EXPECT_TRUE(exists(backing / L"notes.txt"));
  EXPECT_TRUE(exists(backing / L"Photos\\photo.jpg"));
  EXPECT_FALSE(test::key_exists(user.key(product::kVendorKey)));
}

}  // namespace
}  // namespace kestrune::uninstall

namespace kestrune::uninstall {
namespace {

// A folder typed with a trailing separator, later replaced by a link to the user's own folder.
// With the separator the system describes the link's target (a plain folder), so a link test
// that asks about the text as typed passes a link for the folder the installation made.
TEST_F(Ownership, AFolderTypedWithATrailingSeparatorIsNeverSweptThroughALink) {
  test::ProcessTree tree;
  tree.join();
  for (const std::wstring_view spelling : {L"\\lk1\\inst\\", L"/lk2/inst/"}) {
    SCOPED_TRACE(narrow(spelling));
    test::FakeProfile user(test::FakeProfile::Keys::real);
    const test::TempDir& dir = user.root();
    const std::wstring typed = dir.path() + std::wstring(spelling);
    const std::wstring folder = dir.path() + std::wstring(spelling.substr(0, spelling.size() - 1));
    install(user, typed);
    ASSERT_TRUE(exists(folder + L"\\" + product::kUninstallerExe));

    // The uninstaller runs from a copy; the folder becomes a link to the user's worlds.
    const std::wstring copy = dir / L"uninstall.exe";
    ASSERT_TRUE(::CopyFileW((folder + L"\\" + product::kUninstallerExe).c_str(), copy.c_str(), TRUE));
    remove_installed_folder(folder);
    const std::wstring worlds = dir / L"Worlds";
    test::make_folder(worlds + L"\\sub");
    write_file(worlds + L"\\world-1.dat", "world");
    write_file(worlds + L"\\sub\\deep.txt", "deep");
    if (!test::make_symlink(folder, worlds, true)) GTEST_SKIP() << "no folder link can be made here";

    const std::optional<install::OwnedFolderRecord> record = install::read_owned_folder_record(user.layout());
    ASSERT_TRUE(record);
    EXPECT_EQ(claim_on_folder(typed, record, false), FolderClaim::nothing);
    EXPECT_EQ(claim_on_folder(folder + L"\\", install::OwnedFolderRecord{folder, std::nullopt}, false),
              FolderClaim::nothing);
    test::Child uninstaller(copy, {L"/S"});
    EXPECT_EQ(uninstaller.wait(), 0u);
    ASSERT_TRUE(tree.wait_until_empty());
    test::remove_symlink(folder);
    EXPECT_EQ(test::read_file(worlds + L"\\world-1.dat").size(), 5u);
    EXPECT_EQ(test::read_file(worlds + L"\\sub\\deep.txt").size(), 4u);
  }
}

// The installer's side of the same hole: a folder typed with a trailing separator that is a
// link already is not found "empty", so the installation does not record it as its own.
TEST_F(Ownership, AnInstallationThroughALinkRecordsNoFolder) {
  test::FakeProfile user;
  const test::TempDir& dir = user.root();
  const std::wstring games = dir / L"lk8\\Games";
  test::make_folder(dir / L"lk8");
  test::make_folder(dir / L"OtherDisk");
  if (!test::make_symlink(games, dir / L"OtherDisk", true)) GTEST_SKIP() << "no folder link can be made here";
  for (const std::wstring& typed : {games + L"\\", games + L"/", games}) {
    SCOPED_TRACE(narrow(typed));
    EXPECT_EQ(install::inspect_folder(typed), install::FolderFound::occupied);
    install(user, typed);
    EXPECT_FALSE(test::read_raw(HKEY_CURRENT_USER, user.key(product::kAppKey), product::kOwnedFolderValue).present);
  }
  test::remove_symlink(games);
}

}  // namespace
}  // namespace kestrune::uninstall
