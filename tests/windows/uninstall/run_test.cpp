// Whole runs of the uninstaller: in this process with scripted message boxes, and as the real
// program in a child process. The program knows no registry root but the current user's (no
// switch may point its removal elsewhere), so these use the product's real registry keys
// (saved and put back around each test), real files, a real taskkill and stand-in launchers,
// and run alone: taskkill ends every kestrune.exe of the session.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/product.hpp"
#include "support/process_tree.hpp"
#include "uninstall/uninstall.hpp"
#include "uninstall/uninstall_support.hpp"
#include "win/files.hpp"

namespace kestrune::uninstall {
namespace {

using test::Box;
using test::Child;
using test::exists;
using test::folder_entries;
using test::narrow;
using test::ScriptedPrompter;
using test::write_file;
using namespace std::chrono_literals;

class Uninstall : public ::testing::Test {
 protected:
  test::FakeProfile user_{test::FakeProfile::Keys::real};
  const std::wstring folder_ = user_.default_folder();
  const std::wstring own_ = folder_ + L"\\" + product::kUninstallerExe;

  Uninstall() { test::make_folder(user_.desktop_folder()); }

  // The built uninstaller, copied: a run that goes wrong must not delete the build's own.
  std::wstring uninstaller_copy(const std::wstring& folder) const {
    test::make_folder(folder);
    test::copy_file(test::built_program(product::kUninstallerExe), folder + L"\\" + product::kUninstallerExe);
    return folder + L"\\" + product::kUninstallerExe;
  }
  std::wstring app_key() const { return user_.key(product::kAppKey); }
  std::wstring vendor_key() const { return user_.key(product::kVendorKey); }
  std::wstring real_uninstaller() const { return test::built_program(product::kUninstallerExe); }

  // Everything install_product made is still there.
  void expect_untouched() const {
    EXPECT_EQ(folder_entries(folder_),
              (std::vector<std::wstring>{product::kLauncherExe, L"logs", product::kUninstallerExe}));
    EXPECT_TRUE(exists(folder_ + L"\\logs\\latest.log"));
    EXPECT_TRUE(exists(user_.start_menu_link()));
    EXPECT_TRUE(exists(user_.desktop_link()));
    for (const wchar_t* key : {product::kUninstallKey, product::kProtocolKey}) {
      EXPECT_TRUE(test::key_exists(user_.key(key))) << narrow(key);
    }
    test::expect_data(user_, true);
  }
};

Outcome run_with(const std::vector<std::wstring>& arguments, const Seams& seams) { return run(arguments, seams); }

TEST_F(Uninstall, WithoutAnInstallationSaysSoAndChangesNothing) {
  struct State {
    const char* what;
    DWORD type;
    std::vector<std::uint8_t> data;  // of the application key's default value; none: no key
    bool key = true;
  };
  const State states[] = {
      {"no key", REG_SZ, {}, false},
      {"a number", REG_DWORD, {1, 0, 0, 0}},
      {"white space only", REG_SZ, test::reg_sz_bytes(L" \t\u3000\u00A0 ")},
      {"empty text", REG_SZ, test::reg_sz_bytes(L"")},
      {"text bytes of another type", REG_BINARY, test::reg_sz_bytes(L"C:\\Kestrune")},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    test::install_product(user_, folder_);
    test::delete_key(app_key());
    if (state.key) test::set_value(app_key(), L"", state.type, state.data);
    test::set_string(app_key(), L"Other", folder_);  // only the default value counts
    Child launcher = test::start_launcher(folder_ + L"\\" + product::kLauncherExe);

    ScriptedPrompter prompter({IDOK});
    EXPECT_EQ(run_with({}, prompter.seams(own_)), Outcome::not_installed);
    EXPECT_EQ(prompter.shown(), std::vector<Box>{test::not_installed_box()});

    Child silent(uninstaller_copy(user_.root() / L"copy"), {L"/S"});
    EXPECT_EQ(silent.wait(), 0u);
    EXPECT_TRUE(launcher.running()) << "no taskkill";
    expect_untouched();
    EXPECT_TRUE(test::key_exists(app_key()));
  }
}

// A first installation that failed past its folder step and was given up leaves the
// application key holding the record alone; both runs take that key away, and only that key.
TEST_F(Uninstall, AKeyHoldingOnlyTheRecordIsALeftoverThatGoes) {
  struct Leftover {
    const char* what;
    std::vector<std::wstring> arguments;
    std::vector<int> answers;
    std::vector<Box> boxes;
  };
  const Leftover leftovers[] = {
      {"interactive", {}, {IDOK}, {test::not_installed_box()}},
      {"silent", {L"/S"}, {}, {}},
  };
  for (const Leftover& l : leftovers) {
    SCOPED_TRACE(l.what);
    test::install_product(user_, folder_);
    test::delete_key(app_key());
    test::set_string(app_key(), product::kOwnedFolderValue, folder_);
    test::set_string(app_key(), product::kOwnedFolderFinalPathValue, folder_);

    ScriptedPrompter prompter(l.answers);
    EXPECT_EQ(run_with(l.arguments, prompter.seams(own_)), Outcome::not_installed);
    EXPECT_EQ(prompter.shown(), l.boxes);
    EXPECT_FALSE(test::key_exists(app_key()));
    EXPECT_TRUE(test::key_exists(vendor_key())) << "the application key only";
    expect_untouched();
  }
}

TEST_F(Uninstall, SilentRunRemovesEverythingAndTheDataOnlyWhenAsked) {
  struct Case {
    std::vector<std::wstring> arguments;
    bool data_removed;
  };
  const Case cases[] = {
      {{L"/S"}, false},
      {{L"/PURGE-DATA", L"--silent"}, true},
      {{L"unknown", L"/q", L"--purge-data"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.arguments.front()));
    test::install_product(user_, folder_, real_uninstaller());
    Child launcher = test::start_launcher(folder_ + L"\\" + product::kLauncherExe);

    Child uninstaller(own_, c.arguments);
    EXPECT_EQ(uninstaller.wait(), 0u);
    EXPECT_FALSE(launcher.running());
    test::expect_registration_removed(user_);
    test::expect_data(user_, !c.data_removed);
    // The self-deletion: once the uninstaller has ended, its file goes and then the folder.
    EXPECT_TRUE(test::eventually([&] { return !exists(folder_); })) << narrow(folder_) << " stays";
  }
}

TEST_F(Uninstall, NearMissSwitchesLeaveTheRunInteractive) {
  test::install_product(user_, folder_);
  for (const wchar_t* argument : {L"/silent=1", L"-silent", L"silent"}) {
    ScriptedPrompter prompter({IDNO});
    EXPECT_EQ(run_with({argument}, prompter.seams(own_)), Outcome::declined) << narrow(argument);
    EXPECT_EQ(prompter.shown(), std::vector<Box>{test::first_question(folder_)});
  }
  expect_untouched();
}

TEST_F(Uninstall, AnyAnswerButYesToTheFirstQuestionChangesNothing) {
  test::install_product(user_, folder_);
  Child launcher = test::start_launcher(folder_ + L"\\" + product::kLauncherExe);
  for (const int answer : {IDNO, IDCANCEL, 0 /* the box could not be shown */}) {
    ScriptedPrompter prompter({answer});
    EXPECT_EQ(run_with({L"/purge-data"}, prompter.seams(own_)), Outcome::declined);
    EXPECT_EQ(prompter.shown(), std::vector<Box>{test::first_question(folder_)});
  }
  EXPECT_TRUE(launcher.running()) << "no taskkill";
  expect_untouched();
  EXPECT_TRUE(test::key_exists(app_key()));
}

TEST_F(Uninstall, YesThenNoKeepsTheDataEvenWithThePurgeSwitch) {
  test::install_product(user_, folder_);
  Child launcher = test::start_launcher(folder_ + L"\\" + product::kLauncherExe);
  ScriptedPrompter prompter({IDYES, IDNO, IDOK});
  EXPECT_EQ(run_with({L"/purge-data"}, prompter.seams(own_)), Outcome::completed);
  EXPECT_EQ(prompter.shown(),
            (std::vector<Box>{test::first_question(folder_), test::second_question(), test::final_box()}));
  EXPECT_FALSE(launcher.running());
  // All but the uninstaller, which has moved aside for its self-deletion.
  const std::vector<std::wstring> left = folder_entries(folder_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(L"uninstall-") && left[0].ends_with(L".removing")) << narrow(left[0]);
  test::expect_registration_removed(user_);
  test::expect_data(user_, true);
  EXPECT_TRUE(test::eventually([&] { return !exists(folder_); })) << "the self-deletion follows";
}

TEST_F(Uninstall, YesToBothQuestionsRemovesTheData) {
  test::install_product(user_, folder_);
  ScriptedPrompter prompter({IDYES, IDYES, IDOK});
  EXPECT_EQ(run_with({}, prompter.seams(own_)), Outcome::completed);
  EXPECT_EQ(prompter.shown(),
            (std::vector<Box>{test::first_question(folder_), test::second_question(), test::final_box()}));
  test::expect_registration_removed(user_);
  test::expect_data(user_, false);
}

TEST_F(Uninstall, ShowsTheFolderExactlyAsStored) {
  struct Case {
    DWORD type;
    std::wstring stored;  // the value's text, NULs included
    std::wstring shown;
  };
  const Case cases[] = {
      {REG_SZ, L"  " + folder_ + L" \t", L"  " + folder_ + L" \t"},
      {REG_SZ, folder_ + L"\\", folder_ + L"\\"},
      {REG_EXPAND_SZ, L"%LOCALAPPDATA%\\Kestrune", L"%LOCALAPPDATA%\\Kestrune"},
      {REG_MULTI_SZ, std::wstring(L"D:\\Игры\0second\0", 16), L"D:\\Игры\nsecond"},
      // An unpaired surrogate stays as it is: the folder is the one stored, not a lookalike.
      {REG_SZ, std::wstring(L"C:\\K\xD800x"), std::wstring(L"C:\\K\xD800x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.shown));
    test::set_value(app_key(), L"", c.type, test::reg_sz_bytes(c.stored));
    ScriptedPrompter prompter({IDNO});
    EXPECT_EQ(run_with({}, prompter.seams(own_)), Outcome::declined);
    EXPECT_EQ(prompter.shown(), std::vector<Box>{test::first_question(c.shown)});
  }
}

TEST_F(Uninstall, StartMenuFolderWithAnotherEntryStays) {
  test::install_product(user_, folder_);
  write_file(user_.start_menu_folder() + L"\\Manual.url", "[InternetShortcut]");
  ScriptedPrompter prompter({});
  EXPECT_EQ(run_with({L"/S"}, prompter.seams(own_)), Outcome::completed);
  EXPECT_EQ(folder_entries(user_.start_menu_folder()), std::vector<std::wstring>{L"Manual.url"});
  EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(Uninstall, EverythingUnderTheProductKeyGoes) {
  test::install_product(user_, folder_);
  test::set_string(vendor_key(), L"Channel", L"beta");
  test::set_string(vendor_key() + L"\\Launcher\\Window", L"Width", L"900");
  test::set_string(app_key() + L"\\Sub", L"", L"x");
  test::set_string(user_.key(product::kProtocolIconKey), L"", L"x,0");
  ScriptedPrompter prompter({});
  EXPECT_EQ(run_with({L"/s"}, prompter.seams(own_)), Outcome::completed);
  test::expect_registration_removed(user_);
}

TEST_F(Uninstall, ACopyOutsideTheFolderRemovesEveryEntryAndItself) {
  test::install_product(user_, folder_, real_uninstaller());
  const std::wstring copy = uninstaller_copy(user_.root() / L"Downloads");
  Child uninstaller(copy, {L"/S", L"/purge-data"});
  EXPECT_EQ(uninstaller.wait(), 0u);
  EXPECT_FALSE(exists(folder_ + L"\\" + product::kUninstallerExe));
  EXPECT_TRUE(test::eventually([&] { return !exists(folder_) && !exists(copy); }));
  EXPECT_TRUE(exists(user_.root() / L"Downloads"));
}

TEST_F(Uninstall, AValueNamingSomethingElseLosesOnlyTheLauncher) {
  // No record that the installation made the folder: only the launcher goes.
  struct Case {
    const char* what;
    std::wstring folder;
    std::vector<std::wstring> files;
    std::vector<std::wstring> left;
  };
  const Case cases[] = {
      {"the user profile", user_.home(), {product::kLauncherExe, L"notes.txt"}, {L"Desktop", L"notes.txt"}},
      {"a folder without the product's files",
       user_.root() / L"Games",
       {L"game.exe", L"saves.dat"},
       {L"game.exe", L"saves.dat"}},
  };
  test::ProcessTree tree;
  tree.join();  // the self-deletions that these runs start
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::make_folder(c.folder);
    for (const std::wstring& file : c.files) write_file(c.folder + L"\\" + file, "x");
    test::set_string(app_key(), L"", c.folder);
    ScriptedPrompter prompter({});
    EXPECT_EQ(run_with({L"/S"}, prompter.seams(c.folder + L"\\" + product::kUninstallerExe)), Outcome::completed);
    EXPECT_EQ(folder_entries(c.folder), c.left);
    EXPECT_FALSE(test::key_exists(app_key())) << "the rest of the run goes on";
  }
  ASSERT_TRUE(tree.wait_until_empty()) << "the self-deletions end";
  EXPECT_TRUE(exists(user_.home() + L"\\notes.txt"));
}

TEST_F(Uninstall, SelfDeletionRemovesTheFolderTheUninstallerWasStartedIn) {
  // Started from the folder (as from Explorer), the uninstaller's current folder is the
  // installation folder. The command interpreter must not inherit it: a process's current
  // folder cannot be removed (Wine refuses it too, with a sharing violation).
  test::install_product(user_, folder_, real_uninstaller());
  Child uninstaller(own_, {L"/S"}, folder_.c_str());
  EXPECT_EQ(uninstaller.wait(), 0u);
  EXPECT_TRUE(test::eventually([&] { return !exists(folder_); }));
}

TEST_F(Uninstall, RunFromAFolderPastThePlainLimitItLeavesNothingThere) {
  // The interpreter's del and rmdir take no plain path that long (Wine's none in any form), so
  // the uninstaller's file moves to the temporary folder, where the command deletes it, and
  // the uninstaller removes the folder, empty by then, itself. Wine starts no program from so
  // long a path, so this runs in this process, with a file standing in for its own.
  std::wstring folder = user_.root().path();
  for (wchar_t letter = L'A'; folder.size() < 300; ++letter) folder += L"\\" + std::wstring(40, letter);
  folder += L"\\Kestrune";
  test::install_product(user_, folder);
  const std::wstring own = folder + L"\\" + product::kUninstallerExe;
  ASSERT_TRUE(exists(own));
  const std::wstring aside_stem =
      std::wstring(product::kUninstallerAsidePrefix) + std::to_wstring(::GetCurrentProcessId());
  const auto aside_in_temp = [&] {
    std::vector<std::wstring> found;
    for (const std::wstring& name : folder_entries(*win::temp_folder()))
      if (name.starts_with(aside_stem)) found.push_back(name);
    return found;
  };
  ASSERT_EQ(aside_in_temp(), std::vector<std::wstring>{});

  test::ProcessTree tree;
  tree.join();  // the self-deletion
  ScriptedPrompter prompter({});
  EXPECT_EQ(run_with({L"/S"}, prompter.seams(own)), Outcome::completed);
  EXPECT_FALSE(exists(folder)) << "the folder goes at once";
  EXPECT_EQ(aside_in_temp().size(), 1u) << "the file waits in the temporary folder";
  ASSERT_TRUE(tree.wait_until_empty());
  EXPECT_EQ(aside_in_temp(), std::vector<std::wstring>{});
  EXPECT_TRUE(exists(user_.root().path() + L"\\" + std::wstring(40, L'A')));
}

TEST_F(Uninstall, AQuoteInTheFolderTextCannotAddACommand) {
  // Pasted into the command as it is, this value would close rmdir's quoted path and append a
  // command of its own. The rmdir is left out instead; the uninstaller's file still goes.
  const std::wstring witness = user_.root() / L"injected.txt";
  test::install_product(user_, folder_, real_uninstaller());
  test::set_string(app_key(), L"", folder_ + L"\" & echo injected > \"" + witness);
  test::ProcessTree tree;
  tree.join();  // the uninstaller and its self-deletion
  Child uninstaller(own_, {L"/S"});
  EXPECT_EQ(uninstaller.wait(), 0u);
  ASSERT_TRUE(tree.wait_until_empty());
  EXPECT_FALSE(exists(witness));
  EXPECT_FALSE(exists(own_));
  EXPECT_FALSE(test::key_exists(vendor_key())) << "the run itself went on";
}

TEST_F(Uninstall, PercentNamesInThePathsAreUninstalledCompletely) {
  // A folder literally named after variables: written into cmd's command line, even inside
  // double quotes, the names would be expanded, and the deletion would go to the decoy. Through
  // a variable, Windows' cmd takes the path as it is; Wine 8's cmd expands the value again, so
  // there the deletion finds nothing at the expanded path and the folder keeps the uninstaller
  // set aside. On both, the decoy stays.
  test::EnvOverride divert(L"KESTRUNE_DIVERT", L"decoy");
  const std::wstring decoy = user_.root() / L"decoy";
  test::make_folder(decoy);
  write_file(decoy + L"\\" + product::kUninstallerExe, "decoy");
  for (const wchar_t* name : {L"%KESTRUNE_DIVERT%", L"%TEMP% x"}) {
    SCOPED_TRACE(narrow(name));
    const std::wstring odd = user_.root() / name;
    test::install_product(user_, odd, real_uninstaller());
    ::DeleteFileW((odd + L"\\logs\\latest.log").c_str());
    ::RemoveDirectoryW((odd + L"\\logs").c_str());

    test::ProcessTree tree;
    tree.join();  // the uninstaller and its self-deletion
    Child uninstaller(odd + L"\\" + product::kUninstallerExe, {L"/S"});
    EXPECT_EQ(uninstaller.wait(), 0u);
    ASSERT_TRUE(tree.wait_until_empty());
    EXPECT_TRUE(exists(decoy + L"\\" + product::kUninstallerExe));
    if (test::running_under_wine()) {
      const std::vector<std::wstring> left = folder_entries(odd);
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(left[0].ends_with(L".removing"));
      continue;
    }
    EXPECT_FALSE(exists(odd)) << "the uninstaller and then the folder go";
  }
}

TEST_F(Uninstall, AReinstallationWhileTheSelfDeletionWaitsKeepsItsUninstaller) {
  // A wizard that was open already installs into the same folder as soon as the uninstaller
  // has ended, while its self-deletion still waits out its two seconds.
  test::install_product(user_, folder_, real_uninstaller());
  test::ProcessTree tree;
  tree.join();  // the uninstaller and its self-deletion
  Child uninstaller(own_, {L"/S"});
  EXPECT_EQ(uninstaller.wait(), 0u);  // the removal phase is over
  test::install_product(user_, folder_, real_uninstaller());
  ASSERT_TRUE(tree.runs(L"cmd.exe")) << "the reinstallation was to end while the deletion still waits";
  ASSERT_TRUE(tree.wait_until_empty());
  EXPECT_EQ(folder_entries(folder_),
            (std::vector<std::wstring>{product::kLauncherExe, L"logs", product::kUninstallerExe}))
      << "the new installation's files stay, and the old uninstaller is gone";
  EXPECT_EQ(test::read_file(own_), test::read_file(real_uninstaller()));
}

// ---- the real program's message boxes ----

struct FoundBox {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;
};

// The message box that process `id` shows, if any.
FoundBox find_box(DWORD id) {
  struct Search {
    DWORD id;
    FoundBox found;
  } search{id, {}};
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (owner != s.id || std::wstring_view(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
        s.found.window = window;
        wchar_t caption[256] = {};
        ::GetWindowTextW(window, caption, 256);
        s.found.caption = caption;
        ::EnumChildWindows(
            window,
            [](HWND child, LPARAM found) -> BOOL {
              wchar_t child_class[64] = {}, text[1024] = {};
              ::GetClassNameW(child, child_class, 64);
              ::GetWindowTextW(child, text, 1024);
              if (_wcsicmp(child_class, L"Static") == 0 && text[0] != 0) {
                reinterpret_cast<FoundBox*>(found)->text = text;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&s.found));
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for the next box of `child`, checks it (and, while it is open, what `meanwhile`
// checks) and presses `button`.
void answer_box(Child& child, const Box& expected, int button, HWND previous = nullptr,
                const std::function<void()>& meanwhile = {}) {
  FoundBox box;
  ASSERT_TRUE(test::eventually(
      [&] {
        box = find_box(child.id());
        return box.window != nullptr && box.window != previous && !box.text.empty();
      },
      60s))
      << "no box for " << narrow(expected.text);
  EXPECT_EQ(box.caption, expected.caption);
  EXPECT_EQ(box.text, expected.text);
  if (!test::running_under_wine()) {
    // Wine 8 does not make a box topmost for MB_TOPMOST.
    EXPECT_NE(::GetWindowLongW(box.window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "MB_TOPMOST";
  }
  if (expected.type & MB_YESNO) {
    const auto is_default = [&](int id) {
      return (::GetWindowLongW(::GetDlgItem(box.window, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    const bool no_is_default = (expected.type & MB_DEFBUTTON2) != 0;
    EXPECT_EQ(is_default(IDNO), no_is_default);
    EXPECT_EQ(is_default(IDYES), !no_is_default);
  }
  if (meanwhile) meanwhile();
  ::PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(box.window, button)));
  EXPECT_TRUE(test::eventually([&] { return !::IsWindow(box.window); }, 30s));
}

TEST_F(Uninstall, TheProgramAsksThroughMessageBoxes) {
  {
    Child uninstaller(uninstaller_copy(user_.root() / L"copy"), {});
    answer_box(uninstaller, test::not_installed_box(), IDOK);
    EXPECT_EQ(uninstaller.wait(), 0u);
  }
  test::install_product(user_, folder_, real_uninstaller());
  {
    Child declined(own_, {});
    answer_box(declined, test::first_question(folder_), IDNO);
    EXPECT_EQ(declined.wait(), 0u);
    expect_untouched();
  }
  test::ProcessTree tree;
  tree.join();  // the uninstaller and the self-deletion it starts
  Child uninstaller(own_, {L"/purge-data"});
  answer_box(uninstaller, test::first_question(folder_), IDYES);
  answer_box(uninstaller, test::second_question(), IDNO);
  // However long the user reads the final box, the uninstaller and its folder must still go
  // once it is dismissed: the self-deletion's short wait may only begin after the box.
  answer_box(uninstaller, test::final_box(), IDOK, nullptr,
             [&] { EXPECT_FALSE(tree.runs(L"cmd.exe")) << "the self-deletion started while the box is open"; });
  EXPECT_EQ(uninstaller.wait(), 0u);
  test::expect_registration_removed(user_);
  test::expect_data(user_, true);
  EXPECT_TRUE(test::eventually([&] { return !exists(folder_); }));
}

}  // namespace
}  // namespace kestrune::uninstall
