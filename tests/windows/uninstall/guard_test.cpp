// The guard on clearing the installation folder: which folders are protected, and which one
// the installation owns.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>

#include "uninstall/guard.hpp"
#include "uninstall/uninstall_support.hpp"

namespace kestrune::uninstall {
namespace {

using test::known_folder;
using test::narrow;

TEST(Guard, ProtectsRootsAndTheUsersAndSystemsFolders) {
  // Real runs against these would put the test machine at stake; the guard's answer is what
  // decides, and it is asked directly.
  const std::wstring profile = known_folder(FOLDERID_Profile);
  ASSERT_FALSE(profile.empty());
  const std::wstring local = known_folder(FOLDERID_LocalAppData);
  const std::wstring windows = known_folder(FOLDERID_Windows);
  const std::wstring program_files = known_folder(FOLDERID_ProgramFiles);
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
  for (const std::wstring& folder : folders) {
    EXPECT_FALSE(folder.empty());
    EXPECT_TRUE(is_protected_folder(folder)) << narrow(folder);
  }
  // Below the user's folders is where installations live.
  for (const std::wstring& folder :
       {local + L"\\Kestrune", local + L"\\Programs\\Kestrune", known_folder(FOLDERID_Documents) + L"\\Games\\Kestrune",
        profile + L"\\Kestrune"}) {
    EXPECT_FALSE(is_protected_folder(folder)) << narrow(folder);
  }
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
  const std::pair<const wchar_t*, std::wstring> targets[] = {
      {L"profile-link", known_folder(FOLDERID_Profile)},
      {L"pictures-link", known_folder(FOLDERID_Pictures)},
      {L"inf-link", known_folder(FOLDERID_Windows) + L"\\inf"},  // inside the Windows folder
  };
  for (const auto& [name, target] : targets) {
    const std::wstring link = dir / name;
    ASSERT_TRUE(test::exists(target)) << narrow(target);
    if (!test::make_symlink(link, target, true)) GTEST_SKIP() << "no folder link can be made here";
    EXPECT_TRUE(is_protected_folder(link)) << narrow(target);
    EXPECT_TRUE(is_protected_folder(link + L"\\.")) << narrow(target);
    test::remove_symlink(link);  // before the temporary folder's clean-up could reach through it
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
    EXPECT_EQ(is_owned_folder(c.folder, c.record), c.owned)
        << narrow(c.folder) << " recorded as " << (c.record ? narrow(*c.record) : "(none)");
  }
  // A link put where the installation's folder was is not what the installation made.
  const std::wstring link = dir / L"Linked";
  if (test::make_symlink(link, dir / L"Other", true)) {
    EXPECT_FALSE(is_owned_folder(link, link));
  }
}

}  // namespace
}  // namespace kestrune::uninstall
