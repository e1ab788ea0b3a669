#pragma once
// Waiting for the processes a test sets off, however deep they go: the self-deletion's cmd and
// the ping it waits with, the launch's cmd and the launcher it starts. They all go into one Job
// object, and a test waits until the job holds none of them any more, instead of sleeping for
// a time that is hopefully long enough.
//
// Windows and Wine 8 agree on what the tests rely on: a process started by a member of the job
// is a member too, grandchildren included; a child cannot break away unless the job allows it
// (this one does not); a process already in a job can be put into another one (nested jobs).
// Wine also counts the conhost.exe it starts for each console program, so the tests compare
// counts only with "none left" or "none started", never with a number of processes; and Wine
// starts its desktop process from whichever process first needs it (see the constructor).

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "win/raii.hpp"

namespace kestrune::test {

class ProcessTree {
 public:
  ProcessTree();
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  // Makes the test process itself a member, so that every process it starts from now on
  // (directly, or through code under test that runs in this process) belongs to the tree.
  // A process never leaves a job: the test process stays a member until it ends, and a later
  // tree takes it in as well (nested).
  void join();

  // Starts `command_line` suspended, makes it a member and lets it run. The process handle,
  // or an empty one (and a test failure) when it cannot be started.
  win::UniqueHandle start(std::wstring command_line, DWORD creation_flags = CREATE_NO_WINDOW);

  // Waits until every member other than the test process has ended. A failure naming the
  // members still running once `limit` has passed: the test fails instead of hanging.
  [[nodiscard]] ::testing::AssertionResult wait_until_empty(
      std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

  // Members running now, and members ever started (or joined), the test process not counted.
  DWORD running() const;
  DWORD started() const;
  // Whether a member started from a file of this name (e.g. L"cmd.exe", letter case ignored)
  // runs now.
  bool runs(std::wstring_view file_name) const;
  // The file names of the members running now, the test process's included.
  std::vector<std::wstring> programs() const;

  HANDLE job() const { return job_.get(); }

 private:
  win::UniqueHandle job_;
  DWORD self_ = 0;  // 1 once the test process has joined
};

}  // namespace kestrune::test
