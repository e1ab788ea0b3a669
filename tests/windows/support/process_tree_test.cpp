// What the tests' waits rely on, checked where they run (Wine) as much as on Windows.
#include "support/process_tree.hpp"

#include <gtest/gtest.h>

#include "win/process.hpp"

namespace kestrune::test {
namespace {

std::wstring cmd(std::wstring_view arguments) {
  return L"\"" + win::system_program(L"cmd.exe") + L"\" /d /c " + std::wstring(arguments);
}

TEST(ProcessTree, WaitsForGrandchildrenTheChildLeftRunning) {
  ProcessTree tree;
  // cmd ends at once; the ping it set off runs on for about two seconds.
  win::UniqueHandle child = tree.start(cmd(L"start \"\" /b ping -n 3 127.0.0.1 >NUL"));
  ASSERT_TRUE(child);
  EXPECT_TRUE(tree.runs(L"CMD.EXE") || tree.runs(L"ping.exe"));
  ASSERT_EQ(::WaitForSingleObject(child.get(), 30000), WAIT_OBJECT_0);
  EXPECT_NE(tree.running(), 0u) << "the ping is a member";
  EXPECT_TRUE(tree.runs(L"ping.exe"));
  EXPECT_FALSE(tree.runs(L"cmd.exe"));
  EXPECT_FALSE(tree.wait_until_empty(std::chrono::milliseconds(200))) << "gives up at the limit";
  EXPECT_TRUE(tree.wait_until_empty());
  EXPECT_EQ(tree.running(), 0u);
  EXPECT_FALSE(tree.runs(L"ping.exe"));
  EXPECT_GE(tree.started(), 2u);
}

TEST(ProcessTree, TakesInWhatTheTestProcessStartsAfterJoining) {
  ProcessTree outer;
  outer.join();
  ProcessTree tree;
  tree.join();  // nested in the first
  EXPECT_EQ(tree.started(), 0u);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  std::wstring line = cmd(L"exit 0");
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info));
  win::UniqueHandle process(info.hProcess), thread(info.hThread);
  for (HANDLE job : {tree.job(), outer.job()}) {
    BOOL member = FALSE;
    EXPECT_TRUE(::IsProcessInJob(process.get(), job, &member));
    EXPECT_TRUE(member);
  }
  EXPECT_TRUE(tree.wait_until_empty());
  EXPECT_GE(tree.started(), 1u);

  // Neither job allows breakaway: nothing the test starts can leave the tree unseen.
  line = cmd(L"exit 0");
  EXPECT_FALSE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace kestrune::test
