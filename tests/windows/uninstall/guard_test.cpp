// The guard on clearing the installation folder: which folders are protected, and how much of
// the installation folder the product may take.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>

#include "uninstall/guard.hpp"
#include "uninstall/uninstall_support.hpp"
#include "win/files.hpp"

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

TEST(Guard, ClaimsTheWholeFolderOnlyWhenItBearsTheProductsNameAndIsItsOwn) {
  test::TempDir dir;
  const std::wstring folder = dir / L"Kestrune";
  const std::wstring other = dir / L"Other";
  test::make_folder(folder);
  test::make_folder(other);
  const std::wstring final = win::final_path(folder).value();
  const std::wstring other_final = win::final_path(other).value();
  using Record = install::OwnedFolderRecord;
  struct Case {
    std::wstring folder;
    std::optional<Record> record;
    FolderClaim claim;
    bool protected_folder = false;
  };
  const Case cases[] = {
      {folder, Record{folder, final}, FolderClaim::everything},
      {folder, Record{folder, std::nullopt}, FolderClaim::everything},  // as an older version recorded it
      {folder, std::nullopt, FolderClaim::product_files},               // not recorded, not the proposed folder
      {folder, Record{L"", std::nullopt}, FolderClaim::product_files},
      {folder, Record{folder, final}, FolderClaim::product_files, true},
      // Another spelling of the same folder: letter case, separators, "..".
      {folder + L"\\", Record{folder, final}, FolderClaim::everything},
      {folder, Record{dir / L"KESTRUNE", final}, FolderClaim::everything},
      {folder, Record{dir / L"Other\\..\\Kestrune", final}, FolderClaim::everything},
      {folder, Record{dir.path() + L"/kestrune/", final}, FolderClaim::everything},
      // The record names the folder, but its final path was another one then: no link is on the
      // way today, so the product's files still go.
      {folder, Record{folder, other_final}, FolderClaim::product_files},
      // A folder with a general name, made by the installation: people fill it later.
      {other, Record{other, other_final}, FolderClaim::product_files},
      // Another folder: the value was edited, or names a parent or a child of the record.
      {dir.path(), Record{folder, final}, FolderClaim::product_files},
      {folder, Record{dir.path(), std::nullopt}, FolderClaim::product_files},
      {folder, Record{folder + L"x", std::nullopt}, FolderClaim::product_files},
      {dir / L"missing\\Kestrune", Record{dir / L"missing\\Kestrune", std::nullopt}, FolderClaim::nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(claim_on_folder(c.folder, c.record, c.protected_folder), c.claim)
        << narrow(c.folder) << " recorded as " << (c.record ? narrow(c.record->folder) : "(none)")
        << (c.protected_folder ? ", protected" : "");
  }
  // A relative folder text names no folder for sure, whatever the current folder holds.
  wchar_t before[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
  EXPECT_EQ(claim_on_folder(L"Kestrune", Record{L"Kestrune", std::nullopt}, false), FolderClaim::product_files);
  EXPECT_EQ(claim_on_folder(L".\\Kestrune", Record{folder, final}, false), FolderClaim::product_files);
  ASSERT_TRUE(::SetCurrentDirectoryW(before));

  // The proposed folder is the product's by its name and place, recorded or not.
  {
    const test::EnvOverride local(L"LOCALAPPDATA", dir.path());
    EXPECT_EQ(claim_on_folder(folder, std::nullopt, false), FolderClaim::everything);
    EXPECT_EQ(claim_on_folder(folder, std::nullopt, true), FolderClaim::product_files);
  }
}

// Links that appear after the installation: the folder or a folder above it now leads to the
// user's own folder. Only the final path as the installation found it tells.
TEST(Guard, AFolderThatNowLeadsElsewhereKeepsEverything) {
  test::TempDir dir;
  test::make_folder(dir / L"UserP\\Kestrune");
  test::make_folder(dir / L"UserK");
  const std::wstring below_link = dir / L"P\\Kestrune", link = dir / L"Kestrune";
  if (!test::make_symlink(dir / L"P", dir / L"UserP", true)) GTEST_SKIP() << "no folder link can be made here";
  ASSERT_TRUE(test::make_symlink(link, dir / L"UserK", true));
  const std::wstring user_p = win::final_path(dir / L"UserP\\Kestrune").value();
  using Record = install::OwnedFolderRecord;
  const test::EnvOverride local(L"LOCALAPPDATA", dir / L"P");  // so that the proposed folder is below the link
  for (const bool protected_folder : {false, true}) {
    EXPECT_EQ(claim_on_folder(below_link, Record{below_link, below_link}, protected_folder), FolderClaim::nothing);
    EXPECT_EQ(claim_on_folder(below_link, Record{below_link, std::nullopt}, protected_folder), FolderClaim::nothing);
    EXPECT_EQ(claim_on_folder(below_link, std::nullopt, protected_folder), FolderClaim::nothing);
    EXPECT_EQ(claim_on_folder(link, Record{link, link}, protected_folder), FolderClaim::nothing);
  }
  // Installed through the link already: the final path is the one recorded then.
  EXPECT_EQ(claim_on_folder(below_link, Record{below_link, user_p}, false), FolderClaim::everything);
  test::remove_symlink(dir / L"P");
  test::remove_symlink(link);
}

}  // namespace
}  // namespace kestrune::uninstall
