// The self-deletion: the command composed for the interpreter, and what it does when run.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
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

TEST(SelfDeletion, ComposesTheWaitTheDeleteAndTheFolderRemoval) {
  EXPECT_EQ(self_deletion_command(L"C:\\Users\\me\\AppData\\Local\\Kestrune\\uninstall.exe",
                                  L"C:\\Users\\me\\AppData\\Local\\Kestrune"),
            std::wstring(kWait) +
                L"del /Q \"C:\\Users\\me\\AppData\\Local\\Kestrune\\uninstall.exe\" & "
                L"rmdir \"C:\\Users\\me\\AppData\\Local\\Kestrune\"");
  // The folder text goes in as read: a trailing separator or trailing spaces stay.
  EXPECT_EQ(self_deletion_command(L"D:\\K\\uninstall.exe", L"D:\\K\\  "),
            std::wstring(kWait) + L"del /Q \"D:\\K\\uninstall.exe\" & rmdir \"D:\\K\\  \"");
  EXPECT_EQ(win::interpreter_command_line(L"C:\\windows\\system32\\cmd.exe", L"a & \"b\""),
            L"\"C:\\windows\\system32\\cmd.exe\" /D /V:OFF /C \"a & \"b\"\"");
}

TEST(SelfDeletion, LeavesOutOnlyTheRmdirOfAFolderItCannotNameSafely) {
  test::EnvOverride os{L"OS", L"Windows_NT"};
  const std::wstring own = L"C:\\K\\uninstall.exe";
  const std::wstring del_only = std::wstring(kWait) + L"del /Q \"C:\\K\\uninstall.exe\"";
  const struct {
    std::wstring folder;
    bool removed;  // whether the command removes the folder
  } cases[] = {
      {L"", false},  // the folder is to stay
      {L"C:\\K\" & rmdir /s /q \"C:\\Users", false},
      {L"C:\\%OS%", false},
      {L"C:\\%os:~0,3%", false},
      {L"C:\\%CD%", false},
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
      // What cmd reads unchanged inside double quotes.
      {L"C:\\P\\100%\\50%", true},
      {L"C:\\%KESTRUNE_UNDEFINED%", true},
      {L"C:\\Games & Tools (x86)\\K^!", true},
      {L"C:\\K\x7F", true},
      {L"\\\\server\\share\\K", true},
      {L"c:/games/k", true},
      {L"C:\\Игры\\K;=,", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.folder));
    EXPECT_EQ(self_deletion_command(own, c.folder),
              c.removed ? del_only + L" & rmdir \"" + c.folder + L"\"" : del_only);
  }
}

TEST(SelfDeletion, StartsNoCommandWhenItsOwnPathIsUnusable) {
  test::EnvOverride os{L"OS", L"Windows_NT"};
  for (const std::wstring own : {L"", L"uninstall.exe", L"C:\\K\"\\uninstall.exe", L"C:\\%OS%\\uninstall.exe",
                                 L"\\\\?\\C:\\K\\uninstall.exe", L"C:\\K\\*.exe", L"C:\\K\r\\uninstall.exe"}) {
    EXPECT_EQ(self_deletion_command(own, L"C:\\K"), std::nullopt) << narrow(own);
  }
  EXPECT_TRUE(self_deletion_command(L"C:\\100%\\50%\\uninstall.exe", L"C:\\K"));
}

TEST(SelfDeletion, WaitsTwoSecondsEvenWithoutTimeout) {
  // Wine 8 has no timeout.exe: cmd answers 9009 ("not recognized") and the ping after "||"
  // waits instead. On Windows timeout waits and ping is skipped. Either way the delete must not
  // come before the uninstaller has had its two seconds to end.
  const std::wstring cmd = win::system_program(L"cmd.exe");
  const std::wstring command = *self_deletion_command(L"C:\\K\\uninstall.exe", L"C:\\K");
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
  // Characters that would split or redirect the command outside double quotes, and decoys
  // that a split command would hit.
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

}  // namespace
}  // namespace kestrune::uninstall
