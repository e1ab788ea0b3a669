#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/product.hpp"
#include "support/test_support.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/process.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::win {
namespace {

TEST(OsErrorText, IsTheTrimmedSystemMessageWithTheCode) {
  for (DWORD code : {2u, 5u, 32u, 112u}) {
    const std::string text = os_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), suffix.size()) << text;
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    const std::string message = text.substr(0, text.size() - suffix.size());
    EXPECT_EQ(message, system_message(code));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(message.back()))) << text;
    EXPECT_EQ(message.find('\r'), std::string::npos);
  }
  // A code without a message still names the code.
  EXPECT_EQ(os_error_text(0x2FFFFFFF), "Unknown error (os error 805306367)");
}

TEST(QuoteArgument, RoundTripsThroughTheStandardSplitter) {
  const std::wstring args[] = {
      L"plain",        L"",   L"with space", L"C:\\Program Files\\", L"a\"b",   L"\\\\server\\share\\",
      L"trailing\\\\", L"\"", L"tab\there",  L"Игры & (x)",          L"%PATH%", L"a\\\"b",
  };
  for (const auto& arg : args) {
    const std::wstring line = command_line(L"C:\\x.exe", {arg});
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, 2) << test::narrow(line);
    EXPECT_EQ(std::wstring(argv[1]), arg) << test::narrow(line);
    ::LocalFree(argv);
  }
  EXPECT_EQ(quote_argument(L"/IM"), L"/IM");
  EXPECT_EQ(quote_argument(L""), L"\"\"");
}

TEST(Process, ProgramsComeFromTheSystemFolderAndReportExitCodes) {
  const std::wstring cmd = system_program(L"cmd.exe");
  EXPECT_EQ(cmd, system_directory() + L"\\cmd.exe");
  const Started run = run_and_wait(cmd, L"\"" + cmd + L"\" /c exit 3", CREATE_NO_WINDOW);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.exit_code, 3u);

  const Started missing = run_and_wait(system_program(L"no-such-program.exe"), L"x", CREATE_NO_WINDOW);
  EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(DeleteFile, RemovesReadOnlyFilesAndReportsOthers) {
  test::TempDir dir;
  const std::wstring file = dir / product::kLauncherExe;
  test::write_file(file, "old");
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(delete_file(file), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(test::exists(file));

  EXPECT_EQ(delete_file(dir / L"missing"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Held open without sharing: the delete is refused and the file stays.
  test::write_file(file, "held");
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(delete_file(file), static_cast<DWORD>(ERROR_SUCCESS));
  ::CloseHandle(held);
  EXPECT_TRUE(test::exists(file));

  // A folder is not a file.
  const std::wstring folder = dir / L"sub";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_NE(delete_file(folder), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(test::exists(folder));
}

// A pipe, both ends owned; `inheritable` decides whether its write end may be inherited.
struct Pipe {
  UniqueHandle read, write;
  explicit Pipe(bool inheritable) {
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, inheritable};
    HANDLE r = nullptr, w = nullptr;
    EXPECT_TRUE(::CreatePipe(&r, &w, &attributes, 0));
    read.reset(r);
    write.reset(w);
    ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  }
  // Whatever has arrived so far.
  std::string available() const {
    std::string text;
    DWORD size = 0;
    while (::PeekNamedPipe(read.get(), nullptr, 0, nullptr, &size, nullptr) && size > 0) {
      std::string chunk(size, '\0');
      DWORD got = 0;
      if (!::ReadFile(read.get(), chunk.data(), size, &got, nullptr)) break;
      text.append(chunk, 0, got);
    }
    return text;
  }
  // Once our own write end is closed: whether some process still holds one.
  bool written_elsewhere() const {
    DWORD size = 0;
    return ::PeekNamedPipe(read.get(), nullptr, 0, nullptr, &size, nullptr) || ::GetLastError() != ERROR_BROKEN_PIPE;
  }
};

// This process's standard handles, replaced for one scope.
class StandardHandles {
 public:
  StandardHandles(HANDLE input, HANDLE output, HANDLE error)
      : saved_{::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)} {
    ::SetStdHandle(STD_INPUT_HANDLE, input);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output);
    ::SetStdHandle(STD_ERROR_HANDLE, error);
  }
  ~StandardHandles() {
    ::SetStdHandle(STD_INPUT_HANDLE, saved_[0]);
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_[1]);
    ::SetStdHandle(STD_ERROR_HANDLE, saved_[2]);
  }

 private:
  HANDLE saved_[3];
};

// A child that lives about two seconds, holding whatever it inherited.
std::wstring lingering_child() { return interpreter_command_line(interpreter(), L"ping -n 3 127.0.0.1 >NUL"); }

TEST(Process, ChildrenInheritTheStandardHandles) {
  const std::wstring cmd = interpreter();
  // Not inheritable, as a GUI program's handles usually are not: the child gets copies.
  Pipe input(false), output(false), error(false);
  const std::string script = "from-input\r\n";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(input.write.get(), script.data(), static_cast<DWORD>(script.size()), &written, nullptr));
  input.write.reset();  // the reader sees the line, then the end
  {
    StandardHandles standard(input.read.get(), output.write.get(), error.write.get());
    // A child without our input would wait for a key in its hidden console, so the wait is
    // bounded; such a child is left to end with the Wine session.
    auto finished = std::make_shared<std::promise<Started>>();
    std::future<Started> run = finished->get_future();
    std::thread([finished, line = interpreter_command_line(cmd, L"echo to-output& echo to-error>&2& more"), cmd] {
      finished->set_value(run_and_wait(cmd, line, CREATE_NO_WINDOW));
    }).detach();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the child did not get our input";
    ASSERT_TRUE(run.get().ok());
  }
  const std::string out = output.available();
  EXPECT_NE(out.find("to-output"), std::string::npos) << out;
  EXPECT_NE(out.find("from-input"), std::string::npos) << out;
  EXPECT_EQ(out.find("to-error"), std::string::npos) << out;
  EXPECT_NE(error.available().find("to-error"), std::string::npos);

  // The copies made for the child are not left open here. The child's own copies go with its
  // process, which Wine tears down a moment after the wait returns: allow for that, far less
  // than a copy left open here would take to go away (never).
  output.write.reset();
  for (int i = 0; i < 50 && output.written_elsewhere(); ++i) ::Sleep(100);
  EXPECT_FALSE(output.written_elsewhere()) << "a copy of the standard output is still open";
}

TEST(Process, ChildrenInheritNoOtherHandle) {
  Pipe output(false);
  const struct {
    const char* name;
    HANDLE input, output, error;
  } cases[] = {
      {"with standard handles", nullptr, output.write.get(), output.write.get()},
      {"without any", nullptr, INVALID_HANDLE_VALUE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe other(true);  // an inheritable handle that is none of the three
    {
      StandardHandles standard(c.input, c.output, c.error);
      ASSERT_TRUE(start_detached(interpreter(), lingering_child(), CREATE_NO_WINDOW).ok());
    }
    other.write.reset();
    EXPECT_FALSE(other.written_elsewhere()) << "the child holds a handle it was not given";
  }

  // The check itself: a child created to inherit every inheritable handle does hold it.
  Pipe control(true);
  std::wstring line = lingering_child();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(interpreter().c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &info));
  UniqueHandle process(info.hProcess), thread(info.hThread);
  control.write.reset();
  EXPECT_TRUE(control.written_elsewhere());
  ::WaitForSingleObject(process.get(), INFINITE);
}

}  // namespace
}  // namespace kestrune::win
