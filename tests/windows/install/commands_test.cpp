// The small command bodies: where the launcher goes, and starting it.
#include <gtest/gtest.h>

#include <thread>

#include "install_fixture.hpp"
#include "lib/install_location.hpp"
#include "lib/launch.hpp"

namespace kestrune {
namespace {

using test::narrow;
using Env = std::optional<std::wstring>;

// LOCALAPPDATA wins whenever it is defined, even empty. A trailing backslash is not doubled, and a
// bare drive gives "D:Kestrune". With neither variable set, the result is the relative
// "AppData\Local\Kestrune".
TEST(DefaultInstallDir, FollowsLocalAppDataThenTheProfile) {
  const struct {
    Env local, profile;
    std::string expected;
  } cases[] = {
      {L"C:\\Users\\Player\\AppData\\Local", L"C:\\Users\\Other", "C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"C:\\Users\\Player\\AppData\\Local\\", std::nullopt, "C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"D:", std::nullopt, "D:Kestrune"},
      {L"C:\\Users\\Игрок\\AppData\\Local", std::nullopt, "C:\\Users\\Игрок\\AppData\\Local\\Kestrune"},
      {std::nullopt, L"C:\\Users\\Player", "C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"", L"C:\\Users\\Player", "Kestrune"},  // defined, even empty, it wins
      {std::nullopt, std::nullopt, "AppData\\Local\\Kestrune"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Both overrides are declared inside the loop, so each lives only for its own case.
    test::EnvOverride local(L"LOCALAPPDATA", c.local), profile(L"USERPROFILE", c.profile);
    EXPECT_EQ(default_install_dir(), c.expected);
  }
}

// The recorded folder comes back untrimmed. A blank value (tab and U+3000 count as blank) or an
// empty one gives nothing, REG_EXPAND_SZ text is not expanded, and a REG_DWORD is ignored.
TEST(DetectExistingInstall, AnswersTheRecordedFolderUntrimmedOrNothing) {
  const struct {
    const char* name;
    DWORD type;  // REG_NONE: no value at all
    std::vector<std::uint8_t> data;
    std::optional<std::string> expected;
  } cases[] = {
      {"no value", REG_NONE, {}, std::nullopt},
      {"a folder", REG_SZ, test::reg_sz_bytes(L"C:\\Игры\\Kestrune"), "C:\\Игры\\Kestrune"},
      {"spaces around it", REG_SZ, test::reg_sz_bytes(L" C:\\K "), " C:\\K "},
      {"blank", REG_SZ, test::reg_sz_bytes(L" \t\u3000"), std::nullopt},
      {"empty", REG_SZ, test::reg_sz_bytes(L""), std::nullopt},
      {"unexpanded", REG_EXPAND_SZ, test::reg_sz_bytes(L"%LOCALAPPDATA%\\Kestrune"), "%LOCALAPPDATA%\\Kestrune"},
      {"a number", REG_DWORD, test::dword_bytes(1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Profile profile;  // the product's keys start cleared and are put back
    // The REG_NONE case writes nothing, so detection runs with no value at all.
    if (c.type != REG_NONE) {
      HKEY key = nullptr;
      // Writes the key's default value, the one with the empty name.
      ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, test::kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      ::RegSetValueExW(key, L"", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
      ::RegCloseKey(key);
    }
    EXPECT_EQ(detect_existing_install(), c.expected);
  }
  // A fresh profile with no key created at all must also give nothing.
  test::Profile no_key;
  EXPECT_EQ(detect_existing_install(), std::nullopt);
}

// A folder holding the sample launcher as kestrune.exe.
std::wstring place_launcher(const test::TempDir& dir, const std::wstring& folder) {
  const std::wstring path = dir / folder;
  // EXPECT rather than ASSERT, because an ASSERT cannot be used in a helper that returns a value.
  EXPECT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << narrow(path);
  test::write_file(path + L"\\kestrune.exe", test::bytes(test::sample_launcher()));
  return path;
}

// The current folder, for one scope.
class CurrentFolder {
 public:
  // Saves the current folder into a MAX_PATH buffer, trimmed to the length returned, and the
  // destructor restores it.
  explicit CurrentFolder(const std::wstring& folder) : saved_(MAX_PATH, L'\0') {
    saved_.resize(::GetCurrentDirectoryW(MAX_PATH, saved_.data()));
    EXPECT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
  }
  ~CurrentFolder() { ::SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

TEST(LaunchLauncher, StartsTheLauncherWhateverItsPathSpells) {
  // Launchers are placed under dir; here becomes the current folder and holds only the planted
  // cmd.exe.
  test::TempDir dir, here;
  // The interpreter runs in the setup program's current folder; a cmd.exe planted there must
  // not be the one that runs (it would record its start like the launcher does).
  test::write_file(here / L"cmd.exe", test::bytes(test::sample_launcher()));
  CurrentFolder current(here.path());

  // Spaces, &, parentheses, Cyrillic letters and a lone % are all characters a command interpreter
  // treats specially.
  for (const wchar_t* folder : {L"With spaces", L"Games & (mods)", L"Игры", L"Мои игры & (моды) 100%"}) {
    SCOPED_TRACE(narrow(folder));
    const std::wstring path = place_launcher(dir, folder);
    const std::wstring exe = path + L"\\kestrune.exe";
    const Status launched = launch_launcher(narrow(exe));
    ASSERT_TRUE(launched.ok()) << launched.error();

    const std::optional<test::LaunchRecord> record = test::wait_for_record(path, std::chrono::seconds(30));
    ASSERT_TRUE(record.has_value()) << "the launcher did not start";
    EXPECT_EQ(record->exe, exe);
    // The launcher inherits the setup program's current folder.
    EXPECT_EQ(record->cwd, here.path());
    EXPECT_TRUE(record->args.empty());
  }
  // If the planted cmd.exe had run, its record would appear here.
  EXPECT_FALSE(test::exists(test::record_path(here.path())));
}

TEST(LaunchLauncher, RefusesWhatTheInterpreterWouldReadAsMore) {
  test::TempDir dir;
  const std::wstring evil = place_launcher(dir, L"evil");
  const std::wstring good = place_launcher(dir, L"good");
  const std::wstring named_like_a_variable = place_launcher(dir, L"%USERNAME%");
  const std::string evil_exe = narrow(evil + L"\\kestrune.exe"), good_exe = narrow(good + L"\\kestrune.exe");
  const struct {
    std::string path, reason;
  } cases[] = {
      {good_exe + "\" & \"" + evil_exe, "путь содержит двойную кавычку"},
      {good_exe + "\"", "путь содержит двойную кавычку"},
      {good_exe + "\n" + evil_exe, "путь содержит управляющий символ"},
      {good_exe + "\r", "путь содержит управляющий символ"},
      {std::string("C:\\K\tkestrune.exe"), "путь содержит управляющий символ"},
      {narrow(named_like_a_variable + L"\\kestrune.exe"),
       "путь содержит пару знаков %, которую командный интерпретатор заменил бы значением переменной"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(launch_launcher(c.path).error(), "не удалось запустить " + c.path + ": " + c.reason);
  }
  // Nothing may have started, not even later.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Checks all three folders, since a refused command line could have started either launcher.
  for (const std::wstring& folder : {evil, good, named_like_a_variable}) {
    EXPECT_FALSE(test::exists(test::record_path(folder))) << narrow(folder);
  }
}

}  // namespace
}  // namespace kestrune
