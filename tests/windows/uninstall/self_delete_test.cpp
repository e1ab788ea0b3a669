// The self-deletion: the command composed for the interpreter, and what it does when run.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>

#include "support/process_tree.hpp"
#include "uninstall/self_delete.hpp"
#include "uninstall/uninstall_support.hpp"
#include "win/process.hpp"

namespace kestrune::uninstall {
namespace {

using test::exists;
using test::narrow;
using test::write_file;

constexpr wchar_t kWait[] = L"timeout /T 2 /NOBREAK >NUL 2>&1 || ping -n 3 127.0.0.1 >NUL 2>&1 & ";

constexpr wchar_t kDelete[] = L"del /Q \"%KESTRUNE_UNINSTALLER%\"";
constexpr wchar_t kRmdir[] = L" & rmdir \"%KESTRUNE_FOLDER%\"";

TEST(SelfDeletion, ComposesTheWaitTheDeleteAndTheFolderRemoval) {
  const std::wstring own = L"C:\\Users\\me\\AppData\\Local\\Kestrune\\uninstall-7.removing";
  const std::optional<Command> command = self_deletion_command(own, L"C:\\Users\\me\\AppData\\Local\\Kestrune");
  ASSERT_TRUE(command);
  // The paths never stand in the command's text: they reach it through its environment.
  EXPECT_EQ(command->text, std::wstring(kWait) + kDelete + kRmdir);
  EXPECT_EQ(command->variables, (win::Variables{{L"KESTRUNE_UNINSTALLER", own},
                                                {L"KESTRUNE_FOLDER", L"C:\\Users\\me\\AppData\\Local\\Kestrune"}}));
  // The folder text goes in as read: a trailing separator or trailing spaces stay.
  EXPECT_EQ(self_deletion_command(L"D:\\K\\uninstall.exe", L"D:\\K\\  ")->variables.back().second, L"D:\\K\\  ");
  EXPECT_EQ(win::interpreter_command_line(L"C:\\windows\\system32\\cmd.exe", L"a & \"b\""),
            L"\"C:\\windows\\system32\\cmd.exe\" /D /V:OFF /C \"a & \"b\"\"");
}

TEST(SelfDeletion, NamesALongPathAlsoInTheExtendedForm) {
  // Windows' interpreter reaches a path past its plain limit only in the extended form, Wine's
  // only in the plain one; both name the same entry, the system making the path full alike.
  const auto folder_of_length = [](const std::wstring& start, std::size_t length) {
    return start + std::wstring(length - start.size(), L'k');
  };
  const std::wstring own = folder_of_length(L"C:\\", 300) + L"\\uninstall-7.removing";
  const std::wstring long_folder = folder_of_length(L"C:\\", 248);
  const std::optional<Command> command = self_deletion_command(own, long_folder);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->text, std::wstring(kWait) + kDelete + L" & del /Q \"%KESTRUNE_UNINSTALLER_EXTENDED%\"" + kRmdir +
                               L" & rmdir \"%KESTRUNE_FOLDER_EXTENDED%\"");
  EXPECT_EQ(command->variables, (win::Variables{{L"KESTRUNE_UNINSTALLER", own},
                                                {L"KESTRUNE_UNINSTALLER_EXTENDED", L"\\\\?\\" + own},
                                                {L"KESTRUNE_FOLDER", long_folder},
                                                {L"KESTRUNE_FOLDER_EXTENDED", L"\\\\?\\" + long_folder}}));

  const struct {
    std::wstring folder;
    std::wstring extended;  // empty: named the plain way only
  } cases[] = {
      {folder_of_length(L"C:\\", 247), L""},
      // As read from the registry: the extended form is the full path the system makes of it.
      {folder_of_length(L"c:/games/", 260) + L"/", L"\\\\?\\c:\\games\\" + std::wstring(251, L'k') + L"\\"},
      {folder_of_length(L"C:\\G\\", 260) + L"  ", L"\\\\?\\C:\\G\\" + std::wstring(255, L'k')},
      {folder_of_length(L"\\\\server\\share\\", 270), L"\\\\?\\UNC\\server\\share\\" + std::wstring(270 - 15, L'k')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.folder));
    const Command with_folder = *self_deletion_command(L"C:\\K\\uninstall.exe", c.folder);
    ASSERT_EQ(with_folder.variables.size(), c.extended.empty() ? 2u : 3u);
    EXPECT_EQ(with_folder.variables.back().second, c.extended.empty() ? c.folder : c.extended);
  }
}

TEST(SelfDeletion, LeavesOutOnlyTheRmdirOfAFolderItCannotNameSafely) {
  const std::wstring own = L"C:\\K\\uninstall.exe";
  const struct {
    std::wstring folder;
    bool removed;  // whether the command removes the folder
  } cases[] = {
      {L"", false},  // the folder is to stay
      {L"C:\\K\" & rmdir /s /q \"C:\\Users", false},
      {L"C:\\K\nformat", false},
      {L"C:\\K\t", false},
      {L"C:\\*", false},  // wildcards would make rmdir match other entries
      {L"C:\\K?", false},
      {L"\\\\?\\C:\\K", false},
      {L"\\\\.\\C:\\K", false},
      {L"Kestrune", false},  // relative: the interpreter runs elsewhere
      {L" C:\\K", false},
      {L"\\K", false},
      {L"C:K", false},
      // What cmd reads unchanged from a variable inside double quotes: percent pairs too.
      {L"C:\\%OS%", true},
      {L"C:\\%os:~0,3%", true},
      {L"C:\\%CD%", true},
      {L"C:\\P\\100%\\50%", true},
      {L"C:\\Games & Tools (x86)\\K^!", true},
      {L"C:\\K\x7F", true},
      {L"\\\\server\\share\\K", true},
      {L"c:/games/k", true},
      {L"C:\\Игры\\K;=,", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.folder));
    const std::optional<Command> command = self_deletion_command(own, c.folder);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text, std::wstring(kWait) + kDelete + (c.removed ? kRmdir : L""));
    EXPECT_EQ(command->variables.size(), c.removed ? 2u : 1u);
  }
}

TEST(SelfDeletion, StartsNoCommandWhenItsOwnPathIsUnusable) {
  for (const std::wstring own : {L"", L"uninstall.exe", L"C:\\K\"\\uninstall.exe", L"\\\\?\\C:\\K\\uninstall.exe",
                                 L"C:\\K\\*.exe", L"C:\\K\r\\uninstall.exe"}) {
    EXPECT_EQ(self_deletion_command(own, L"C:\\K"), std::nullopt) << narrow(own);
  }
  EXPECT_TRUE(self_deletion_command(L"C:\\100%\\%OS%\\uninstall.exe", L"C:\\K"));
}

TEST(SelfDeletion, WaitsTwoSecondsEvenWithoutTimeout) {
  // Wine 8 has no timeout.exe: cmd answers 9009 ("not recognized") and the ping after "||"
  // waits instead. On Windows timeout waits and ping is skipped. Either way the delete must not
  // come before the uninstaller has had its two seconds to end.
  const std::wstring cmd = win::system_program(L"cmd.exe");
  const std::wstring command = self_deletion_command(L"C:\\K\\uninstall.exe", L"C:\\K")->text;
  const std::wstring wait = command.substr(0, command.find(L" & del"));
  const auto started = std::chrono::steady_clock::now();
  const win::Started run = win::run_and_wait(cmd, win::interpreter_command_line(cmd, wait), CREATE_NO_WINDOW);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_GE(waited, std::chrono::milliseconds(1800));

  const win::Started timeout =
      win::run_and_wait(cmd, win::interpreter_command_line(cmd, L"timeout /T 0 /NOBREAK >NUL 2>&1"), CREATE_NO_WINDOW);
  if (test::running_under_wine()) {
    EXPECT_EQ(timeout.exit_code, 9009u) << "Wine now has timeout.exe; the ping is then only Windows' fallback";
  }
}

TEST(SelfDeletion, RemovesTheFileAndTheFolderWhateverCmdWouldReadOutsideQuotes) {
  test::TempDir dir;
  // Characters that would split or redirect the command outside double quotes, and decoys that
  // a split command would hit. Variables of the command's own names in the user's environment
  // change nothing either.
  test::EnvOverride own_name{L"kestrune_uninstaller", dir / L"a\\uninstall.exe"};
  test::EnvOverride folder_name{L"KESTRUNE_FOLDER", dir / L"b"};
  const std::wstring folder = dir / L"a & b (c) ^ d! e 100%\\50%";
  test::make_folder(folder);
  write_file(folder + L"\\uninstall.exe", "u");
  for (const wchar_t* decoy : {L"a", L"b", L"e"}) test::make_folder(dir / decoy);
  write_file(dir / L"a\\uninstall.exe", "decoy");

  start_self_deletion(folder + L"\\uninstall.exe", folder);
  EXPECT_TRUE(test::eventually([&] { return !exists(folder); })) << "the file and the folder go";
  EXPECT_EQ(test::folder_entries(dir.path()), (std::vector<std::wstring>{L"a", L"a & b (c) ^ d! e 100%", L"b", L"e"}));
  EXPECT_TRUE(exists(dir / L"a\\uninstall.exe"));
}

TEST(SelfDeletion, DeletesItsOwnFileAndKeepsAFolderItMustNotRemove) {
  test::TempDir dir;
  // Each folder holds nothing but the uninstaller, so an rmdir would take it. One is named in
  // a form the command cannot hold (as a registry value may name it), one is to stay (the
  // empty text); the uninstaller's own path is usable in both.
  const std::wstring unsafe = dir / L"Kestrune";
  const std::wstring kept = dir / L"Kept";
  for (const std::wstring& folder : {unsafe, kept}) {
    test::make_folder(folder);
    write_file(folder + L"\\uninstall.exe", "u");
  }
  test::ProcessTree tree;
  tree.join();  // both commands, and what they run
  start_self_deletion(unsafe + L"\\uninstall.exe", L"\\\\?\\" + unsafe);
  start_self_deletion(kept + L"\\uninstall.exe", L"");

  // Once both commands have ended, an rmdir would have run too.
  ASSERT_TRUE(tree.wait_until_empty());
  EXPECT_FALSE(exists(unsafe + L"\\uninstall.exe"));
  EXPECT_FALSE(exists(kept + L"\\uninstall.exe"));
  EXPECT_TRUE(exists(unsafe));
  EXPECT_TRUE(exists(kept));
}

TEST(SelfDeletion, SetsTheRunningFileAsideUnderANameOfItsOwn) {
  test::TempDir dir;
  // A running program's file, as the uninstaller's own is when it sets it aside.
  const std::wstring own = dir / L"uninstall.exe";
  test::copy_file(test::built_program(L"uninstall_test_sleeper.exe"), own);
  test::ProcessTree tree;
  tree.join();
  auto running = std::make_unique<test::Child>(own, std::vector<std::wstring>{});
  ASSERT_TRUE(running->started());
  const std::wstring taken = dir / (L"uninstall-" + std::to_wstring(::GetCurrentProcessId()) + L".removing");
  write_file(taken, "a file of that name is never replaced");

  const std::optional<std::wstring> aside = set_aside(own);
  ASSERT_TRUE(aside);
  EXPECT_EQ(*aside, dir / (L"uninstall-" + std::to_wstring(::GetCurrentProcessId()) + L"-1.removing"));
  EXPECT_FALSE(exists(own)) << "the name is free for a new installation's uninstaller";
  EXPECT_TRUE(exists(*aside));
  EXPECT_EQ(test::read_file(taken).size(), 37u);
  EXPECT_EQ(set_aside(dir / L"missing.exe"), std::nullopt);
  running.reset();  // ended, as the uninstaller is by the time its command deletes the file
  ASSERT_TRUE(tree.wait_until_empty());
}

}  // namespace
}  // namespace kestrune::uninstall
