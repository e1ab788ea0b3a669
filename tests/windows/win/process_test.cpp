#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cctype>

#include "support/test_support.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/process.hpp"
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
      L"plain", L"", L"with space", L"C:\\Program Files\\", L"a\"b", L"\\\\server\\share\\",
      L"trailing\\\\", L"\"", L"tab\there", L"Игры & (x)", L"%PATH%", L"a\\\"b",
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
  const std::wstring file = dir / L"kestrune.exe";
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

}  // namespace
}  // namespace kestrune::win
