#include "support/process_tree.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/test_support.hpp"

namespace kestrune::test {
namespace {

JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr)) {
    ADD_FAILURE() << "cannot read the job's accounting: " << ::GetLastError();
  }
  return info;
}

}  // namespace

ProcessTree::ProcessTree() : job_(::CreateJobObjectW(nullptr, nullptr)) {
  if (!job_) ADD_FAILURE() << "cannot create a job object: " << ::GetLastError();
  // Wine starts its desktop process (explorer.exe) from the first process of the session that
  // needs the desktop, and that process's job would take it in for the rest of the session:
  // the tree would never be empty. Asking for the desktop window now starts it outside the
  // tree. On Windows the desktop belongs to no test and this costs nothing.
  ::GetDesktopWindow();
}

void ProcessTree::join() {
  if (self_ != 0) return;
  if (!::AssignProcessToJobObject(job_.get(), ::GetCurrentProcess())) {
    ADD_FAILURE() << "the test process cannot join the job: " << ::GetLastError();
    return;
  }
  self_ = 1;
}

win::UniqueHandle ProcessTree::start(std::wstring command_line, DWORD creation_flags) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, creation_flags | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info)) {
    ADD_FAILURE() << "cannot start " << narrow(command_line) << ": " << ::GetLastError();
    return {};
  }
  win::UniqueHandle process(info.hProcess), thread(info.hThread);
  // Suspended until it is a member: nothing it starts can escape the tree.
  if (!::AssignProcessToJobObject(job_.get(), process.get())) {
    ADD_FAILURE() << "cannot put " << narrow(command_line) << " into the job: " << ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    return {};
  }
  ::ResumeThread(thread.get());
  return process;
}

::testing::AssertionResult ProcessTree::wait_until_empty(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::string names;
      for (const std::wstring& name : programs()) names += " " + narrow(name);
      return ::testing::AssertionFailure() << "still running after " << limit.count() << " ms:" << names;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ::testing::AssertionSuccess();
}

DWORD ProcessTree::running() const { return accounting(job_.get()).ActiveProcesses - self_; }

DWORD ProcessTree::started() const { return accounting(job_.get()).TotalProcesses - self_; }

std::vector<std::wstring> ProcessTree::programs() const {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 256;
  if (!::QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, &ids, sizeof(ids), nullptr)) {
    ADD_FAILURE() << "cannot list the job's processes: " << ::GetLastError();
    return {};
  }
  std::vector<std::wstring> names;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    const win::UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(ids.list.ProcessIdList[i])));
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!process || !::QueryFullProcessImageNameW(process.get(), 0, image, &length)) continue;  // ended meanwhile
    const std::wstring_view path(image, length);
    names.emplace_back(path.substr(path.find_last_of(L"\\/") + 1));
  }
  return names;
}

bool ProcessTree::runs(std::wstring_view file_name) const {
  for (const std::wstring& name : programs()) {
    if (name.size() == file_name.size() &&
        ::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), file_name.data(),
                               static_cast<int>(file_name.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrune::test
