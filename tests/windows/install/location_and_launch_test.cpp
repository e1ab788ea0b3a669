// The two small steps beside the installation: where the launcher goes, and starting it.
#include <gtest/gtest.h>

#include "core/product.hpp"
#include "install/install_fixture.hpp"
#include "install/install_location.hpp"
#include "install/launch.hpp"
#include "support/process_tree.hpp"
#include "win/error.hpp"

namespace kestrune::install {
namespace {

using test::narrow;
using Env = std::optional<std::wstring>;

TEST(ProposedInstallFolder, FollowsLocalAppDataThenTheProfile) {
  const struct {
    Env local, profile;
    std::wstring expected;
  } cases[] = {
      {L"C:\\Users\\Player\\AppData\\Local", L"C:\\Users\\Other", L"C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"C:\\Users\\Player\\AppData\\Local\\", std::nullopt, L"C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"D:", std::nullopt, L"D:Kestrune"},
      {L"C:\\Users\\Игрок\\AppData\\Local", std::nullopt, L"C:\\Users\\Игрок\\AppData\\Local\\Kestrune"},
      {std::nullopt, L"C:\\Users\\Player", L"C:\\Users\\Player\\AppData\\Local\\Kestrune"},
      {L"", L"C:\\Users\\Player", L"Kestrune"},  // defined, even empty, it wins
      {std::nullopt, std::nullopt, L"AppData\\Local\\Kestrune"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.expected));
    test::EnvOverride local(L"LOCALAPPDATA", c.local), profile(L"USERPROFILE", c.profile);
    EXPECT_EQ(proposed_install_folder(), c.expected);
  }
}

TEST(RecordedInstallFolder, AnswersTheRecordedFolderUntrimmedOrNothing) {
  const struct {
    const char* name;
    DWORD type;  // REG_NONE: no value at all
    std::vector<std::uint8_t> data;
    std::optional<std::wstring> expected;
  } cases[] = {
      {"no value", REG_NONE, {}, std::nullopt},
      {"a folder", REG_SZ, test::reg_sz_bytes(L"C:\\Игры\\Kestrune"), L"C:\\Игры\\Kestrune"},
      {"spaces around it", REG_SZ, test::reg_sz_bytes(L" C:\\K "), L" C:\\K "},
      {"blank", REG_SZ, test::reg_sz_bytes(L" \t\u3000"), std::nullopt},
      {"empty", REG_SZ, test::reg_sz_bytes(L""), std::nullopt},
      {"unexpanded", REG_EXPAND_SZ, test::reg_sz_bytes(L"%LOCALAPPDATA%\\Kestrune"), L"%LOCALAPPDATA%\\Kestrune"},
      {"a number", REG_DWORD, test::dword_bytes(1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeProfile profile;
    if (c.type != REG_NONE) {
      HKEY key = nullptr;
      ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, profile.key(product::kAppKey).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      ::RegSetValueExW(key, L"", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
      ::RegCloseKey(key);
    }
    EXPECT_EQ(recorded_install_folder(profile.layout()), c.expected);
  }
  test::FakeProfile no_key;
  EXPECT_EQ(recorded_install_folder(no_key.layout()), std::nullopt);
}

// A folder (made with its parents) holding the sample launcher as kestrune.exe.
std::wstring place_launcher(const test::TempDir& dir, const std::wstring& folder) {
  const std::wstring path = dir / folder;
  for (std::size_t at = path.find(L'\\', dir.path().size() + 1); at != std::wstring::npos;
       at = path.find(L'\\', at + 1)) {
    ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  EXPECT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << narrow(path);
  test::write_file(path + L"\\kestrune.exe", test::bytes(test::sample_launcher()));
  return path;
}

// The current folder, for one scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) : saved_(MAX_PATH, L'\0') {
    saved_.resize(::GetCurrentDirectoryW(MAX_PATH, saved_.data()));
    EXPECT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
  }
  ~CurrentFolder() { ::SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

TEST(LaunchLauncher, StartsEveryLegalPathAsItIs) {
  test::TempDir dir, here;
  // The interpreter runs in the setup program's current folder; a cmd.exe planted there must
  // not be the one that runs (it would record its start like the launcher does).
  test::write_file(here / L"cmd.exe", test::bytes(test::sample_launcher()));
  CurrentFolder current(here.path());
  test::ProcessTree tree;
  tree.join();  // the launch's cmd and the launcher it starts
  test::EnvOverride os{L"OS", L"Windows_NT"};
  test::EnvOverride undefined{L"KESTRUNE_UNDEFINED", std::nullopt};
  // The variable that carries the path, set by the user too: the child's own value wins.
  test::EnvOverride target{L"kestrune_target", here / L"cmd.exe"};

  const std::wstring folders[] = {
      L"With spaces",
      L"100%\\50%",
      L"%KESTRUNE_UNDEFINED%",
      L"a %% b",
      L"del\x7F",
      L"Games & (mods)",
      L"up^caret",
      L"!OS! bang",  // delayed expansion is off
      L"(x86",
      L"Мои игры & (моды) 100%",
  };
  // Names that cmd would expand in its command line: they reach it through a variable, which
  // Windows' cmd expands once, so the path arrives as it is. Wine 8's cmd expands the value
  // again (and crashes on a value that names its own variable), so there the launch goes to
  // the expanded path, which names no file here, and fails; on both, nothing else starts.
  const std::wstring named[] = {L"my %OS% games", L"%USERNAME%%TEMP%\\k", L"%os:~1%", L"%CD%"};

  for (const std::wstring& folder : folders) {
    SCOPED_TRACE(narrow(folder));
    const std::wstring path = place_launcher(dir, folder);
    const std::wstring exe = path + L"\\kestrune.exe";
    const Status launched = launch_launcher(narrow(exe));
    ASSERT_TRUE(launched.ok()) << launched.error();
    const std::optional<test::LaunchRecord> record = test::wait_for_record(path, std::chrono::seconds(30));
    ASSERT_TRUE(record.has_value()) << "the launcher did not start";
    EXPECT_EQ(record->exe, exe);
    EXPECT_EQ(record->cwd, here.path());
    EXPECT_TRUE(record->args.empty());
  }
  for (const std::wstring& folder : named) {
    SCOPED_TRACE(narrow(folder));
    const std::wstring path = place_launcher(dir, folder);
    const Status launched = launch_launcher(narrow(path + L"\\kestrune.exe"));
    if (test::running_under_wine()) {
      EXPECT_FALSE(launched.ok());
      continue;
    }
    ASSERT_TRUE(launched.ok()) << launched.error();
    const std::optional<test::LaunchRecord> record = test::wait_for_record(path, std::chrono::seconds(30));
    ASSERT_TRUE(record.has_value()) << "the launcher did not start";
    EXPECT_EQ(record->exe, path + L"\\kestrune.exe");
  }
  ASSERT_TRUE(tree.wait_until_empty());
  EXPECT_FALSE(test::exists(test::record_path(here.path()))) << "the user's own KESTRUNE_TARGET changed nothing";
}

TEST(LaunchLauncher, RefusesWhatTheInterpreterWouldReadAsMore) {
  test::TempDir dir;
  const std::wstring evil = place_launcher(dir, L"evil");
  const std::wstring good = place_launcher(dir, L"good");
  const std::string evil_exe = narrow(evil + L"\\kestrune.exe"), good_exe = narrow(good + L"\\kestrune.exe");
  test::ProcessTree tree;
  tree.join();
  const struct {
    std::string path, reason;
  } cases[] = {
      {good_exe + "\" & \"" + evil_exe, "путь содержит двойную кавычку"},
      {good_exe + "\"", "путь содержит двойную кавычку"},
      {good_exe + "\n" + evil_exe, "путь содержит управляющий символ"},
      {good_exe + "\r", "путь содержит управляющий символ"},
      {good_exe + std::string("\0", 1) + "x", "путь содержит управляющий символ"},
      {std::string("C:\\K\tkestrune.exe"), "путь содержит управляющий символ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(launch_launcher(c.path).error(), "не удалось запустить " + c.path + ": " + c.reason);
  }
  EXPECT_EQ(tree.started(), 0u) << "no process was started";
  for (const std::wstring& folder : {evil, good}) {
    EXPECT_FALSE(test::exists(test::record_path(folder))) << narrow(folder);
  }
}

TEST(LaunchLauncher, TheInterpreterRunsWithoutAutoRunAndDelayedExpansion) {
  // Wine's cmd reads neither AutoRun nor DelayedExpansion from the registry, so running it
  // cannot show that these switches matter; the command line that is built is checked instead.
  EXPECT_EQ(launch_command_line(L"C:\\windows\\system32\\cmd.exe"),
            L"\"C:\\windows\\system32\\cmd.exe\" /D /V:OFF /C \"start \"\" \"%KESTRUNE_TARGET%\"\"");
}

TEST(LaunchLauncher, AFileThatCannotBeStartedIsAFailure) {
  test::TempDir dir;
  test::ProcessTree tree;
  tree.join();
  const std::wstring missing = dir / L"gone\\kestrune.exe";
  EXPECT_EQ(launch_launcher(narrow(missing)).error(),
            "не удалось запустить " + narrow(missing) + ": " + win::os_error_text(ERROR_PATH_NOT_FOUND));

  // A launcher whose path is past 260 characters. Windows' `start` cannot start it and says
  // so through the interpreter's exit code; Wine's starts it. Either way the answer is true:
  // a failure, or a launcher that runs.
  std::wstring deep = dir.path();
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << narrow(deep);
  }
  test::write_file(L"\\\\?\\" + deep + L"\\kestrune.exe", test::bytes(test::sample_launcher()));
  const std::wstring exe = deep + L"\\kestrune.exe";
  const Status launched = launch_launcher(narrow(exe));
  if (launched.ok()) {
    EXPECT_TRUE(test::wait_for_record(deep, std::chrono::seconds(30)).has_value()) << "ok, yet nothing started";
  } else {
    EXPECT_TRUE(launched.error().starts_with("не удалось запустить " + narrow(exe) + ": ")) << launched.error();
  }
  ASSERT_TRUE(tree.wait_until_empty());
}

}  // namespace
}  // namespace kestrune::install
