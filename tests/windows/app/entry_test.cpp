// kestrune-setup.exe from the outside, under Wine: its start-up with and without the runtime,
// the fail-fast path and the window it opens (seen by a fake runtime library loaded into it);
// its resources are checked with the uninstaller's in resources_test.cpp. These tests write
// the updater's real registry keys, so CTest runs them one at a time (a resource lock).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "app/build_settings.hpp"
#include "app/message_boxes.hpp"
#include "app/provision.hpp"
#include "shell/assets.hpp"
#include "support/test_support.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

using test::narrow;

constexpr wchar_t kClients[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" KESTRUNE_WEBVIEW2_CLIENT;
constexpr wchar_t kClientState[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" KESTRUNE_WEBVIEW2_CLIENT;
constexpr wchar_t kMachineClients32[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\" KESTRUNE_WEBVIEW2_CLIENT;
constexpr DWORD kFailFast = 0xC0000409;

// The updater's keys, empty for the test: the user's are saved and put back afterwards; the
// machine keys are removed (a Wine prefix has none of its own).
struct RuntimeRegistry {
  test::KeyBackup clients{kClients};
  test::KeyBackup client_state{kClientState};
  RuntimeRegistry() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kClients);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kClientState);
    clear_machine();
  }
  ~RuntimeRegistry() { clear_machine(); }
  static void clear_machine() {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMachineClients32);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" KESTRUNE_WEBVIEW2_CLIENT);
  }
  static void set(HKEY root, const wchar_t* path, const wchar_t* name, std::wstring_view value) {
    const auto data = test::reg_sz_bytes(value);
    ASSERT_EQ(::RegSetKeyValueW(root, path, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  }
};

struct Finished {
  DWORD exit_code = 0;
  std::string error_output;
};

// Runs kestrune-setup.exe with these arguments; `while_running` acts as the user meanwhile.
Finished run_setup(const std::wstring& arguments, const std::function<void()>& while_running = {}) {
  // Inherited by the child: a crash ends it at once instead of starting a debugger that
  // would hold its output open.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  EXPECT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0));
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = write_end;
  const std::wstring exe = test::built_program(L"kestrune-setup.exe");
  std::wstring line = L"\"" + exe + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  Finished finished;
  if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start kestrune-setup.exe: " << ::GetLastError();
    return finished;
  }
  ::CloseHandle(write_end);
  // Read until the child has ended and its output is drained, not until the pipe's end: a
  // helper that Wine starts on the child's behalf (with the menu builder off, it happens) can
  // keep the write end open long after the child is gone.
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      DWORD available = 0;
      if (!::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;  // every writer gone
      if (available == 0) {
        if (::WaitForSingleObject(process.hProcess, 20) != WAIT_OBJECT_0) continue;
        // What the child wrote before it ended is in the pipe by now.
        if (!::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
      }
      DWORD got = 0;
      const DWORD wanted = available < sizeof(buffer) ? available : static_cast<DWORD>(sizeof(buffer));
      if (!::ReadFile(read_end, buffer, wanted, &got, nullptr) || got == 0) break;
      finished.error_output.append(buffer, got);
    }
  });
  if (while_running) while_running();
  if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "kestrune-setup.exe did not end";
    ::TerminateProcess(process.hProcess, 0xDEAD);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::GetExitCodeProcess(process.hProcess, &finished.exit_code);
  reader.join();
  ::CloseHandle(read_end);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return finished;
}

// The "name=value" lines that the fake runtime wrote, in order.
using Record = std::vector<std::pair<std::string, std::string>>;
Record read_record(const std::wstring& path) {
  Record lines;
  const auto bytes = test::read_file(path);
  std::string text(bytes.begin(), bytes.end());
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (auto eq = line.find('='); eq != std::string::npos) lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return lines;
}
// The last value recorded under `name`.
std::string last(const Record& record, const std::string& name) {
  for (auto it = record.rbegin(); it != record.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return {};
}
std::vector<std::string> all(const Record& record, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : record) {
    if (key == name) values.push_back(value);
  }
  return values;
}

TEST(Entry, WithoutAnInstallableRuntimeShowsTwoBoxesAndEndsWithOne) {
  RuntimeRegistry registry;
  test::TempDir temp;
  test::EnvOverride tmp{L"TMP", temp.path() + L"\\"};
  test::EnvOverride temp_variable{L"TEMP", temp.path() + L"\\"};

  std::optional<test::SeenBox> info, error;
  bool window_seen = false;
  // Arguments are ignored: these change nothing.
  const Finished finished = run_setup(L"/S --silent \"C:\\elsewhere\"", [&] {
    info = test::answer_message_box(L"Kestrune Setup");
    error = test::answer_message_box(L"Ошибка установки Kestrune");
    window_seen = ::FindWindowW(L"KestruneSetupWindow", nullptr) != nullptr;
  });

  ASSERT_TRUE(info);
  EXPECT_EQ(narrow(info->text),
            "Устанавливается среда выполнения WebView2 (однократно).\n\n"
            "Это нужно для отрисовки интерфейса установщика. Подождите…");
  ASSERT_TRUE(error);
  // The carried sample bootstrapper installs nothing and ends with 0.
  EXPECT_EQ(narrow(error->text), std::string("Не удалось установить WebView2-runtime.\n\n"
                                             "bootstrapper завершился с кодом 0, но ключ реестра не появился — "
                                             "возможно, требуется перезагрузка.\n\nУстановите его вручную: ") +
                                     build::kWebView2DownloadPage);
  if (!test::running_under_wine()) {
    EXPECT_TRUE(error->ex_style & WS_EX_TOPMOST);
  }
  EXPECT_FALSE(window_seen) << "no window before the runtime is there";
  EXPECT_EQ(finished.exit_code, 1u);
  EXPECT_EQ(test::read_file(temp / L"kestrune_webview2_setup.exe"),
            test::read_file(test::built_program(L"sample-bootstrapper.exe")))
      << "the carried bootstrapper, written to the temporary folder and kept";
}

TEST(Entry, AShellThatCannotBeBuiltFailsFastWithOneLineOnStandardError) {
  RuntimeRegistry registry;
  // Registered, but no runtime library anywhere: provisioning passes, the shell cannot start.
  RuntimeRegistry::set(HKEY_CURRENT_USER, kClients, L"pv", L"120.0.2210.91");
  bool box_seen = false;
  const Finished finished = run_setup(L"", [&] {
    for (int i = 0; i < 20; ++i, ::Sleep(50)) box_seen |= ::FindWindowW(L"#32770", nullptr) != nullptr;
  });
  EXPECT_FALSE(box_seen) << "a present runtime shows no box";
  EXPECT_EQ(finished.exit_code, kFailFast);
  EXPECT_EQ(finished.error_output,
            "error while running kestrune installer: the WebView2 runtime is not installed: no registered folder "
            "holds EmbeddedBrowserWebView.dll\n");
}

class WithFakeRuntime : public ::testing::Test {
 protected:
  RuntimeRegistry registry;
  test::TempDir runtime;  // stands in for ...\EdgeWebView\Application\<version>
  test::TempDir scratch;
  test::EnvOverride record_to{L"KESTRUNE_FAKE_WEBVIEW2_RECORD", scratch / L"record.txt"};

  void SetUp() override {
    ASSERT_TRUE(::CreateDirectoryW((runtime / L"EBWebView").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((runtime / L"EBWebView\\x64").c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((test::built_program(L"fake_webview2.dll")).c_str(),
                            (runtime / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str(), FALSE));
    RuntimeRegistry::set(HKEY_CURRENT_USER, kClients, L"pv", L"120.0.2210.91");
    RuntimeRegistry::set(HKEY_CURRENT_USER, kClientState, L"EBWebView", runtime.path());
  }

  Record record() { return read_record(scratch / L"record.txt"); }
};

TEST_F(WithFakeRuntime, TheWindowIsOpenWhenTheRuntimeIsAskedForItsEnvironment) {
  test::EnvOverride mode{L"KESTRUNE_FAKE_WEBVIEW2", L"fail-later"};
  const Finished finished = run_setup(L"");
  EXPECT_EQ(finished.exit_code, kFailFast);
  EXPECT_EQ(finished.error_output.rfind("error while running kestrune installer: create the WebView2 environment: ", 0),
            0u)
      << finished.error_output;
  EXPECT_NE(finished.error_output.find("(0x80070005)\n"), std::string::npos) << finished.error_output;

  std::map<std::string, std::string> seen;
  for (const auto& [name, value] : record()) seen[name] = value;
  EXPECT_EQ(seen["call.unknown"], "true");
  EXPECT_EQ(seen["call.runtime_type"], "0") << "the installed (evergreen) runtime";
  EXPECT_EQ(seen["call.options"], "null");
  EXPECT_TRUE(seen["call.apartment"] == "0" || seen["call.apartment"] == "3")  // APTTYPE_STA or _MAINSTA
      << "a single-threaded apartment, not " << seen["call.apartment"];
  const std::string data = seen["call.user_data"];
  EXPECT_TRUE(data.ends_with("\\AppData\\Local\\com.kestrune.installer\\EBWebView")) << data;

  // The window, as it stood when the runtime was called.
  EXPECT_EQ(seen["window.title"], "Установка Kestrune");
  EXPECT_EQ(seen["window.visible"], "1");
  const DWORD style = static_cast<DWORD>(std::stoul(seen["window.style"], nullptr, 16));
  EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
  EXPECT_FALSE(style & WS_MAXIMIZEBOX) << "not maximisable";
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int left = work.left + (work.right - work.left - 560) / 2;
  const int top = work.top + (work.bottom - work.top - 440) / 2;
  EXPECT_EQ(seen["window.rect"], std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(left + 560) +
                                     "," + std::to_string(top + 440))
      << "560 x 440 at 96 DPI, centred on the work area";
  EXPECT_EQ(seen["window.client"], "0,0,560,440") << "no native frame: all of it is the page's";
}

TEST_F(WithFakeRuntime, EveryWayTheWebViewCanFailToComeUpIsFatal) {
  struct Row {
    const wchar_t* mode;
    std::optional<std::wstring> fault;
    std::string error_start;
    std::string error_holds;
  };
  const Row rows[] = {
      {L"fail-now", {}, "error while running kestrune installer: CreateWebViewEnvironmentWithOptionsInternal: ", ""},
      {L"not-an-environment", {}, "error while running kestrune installer: ICoreWebView2Environment: ", "0x80004002"},
      {L"no-controller", {}, "error while running kestrune installer: create the WebView2 controller: ", ""},
      // A success without the object is no success.
      {L"page", L"null-settings",
       "error while running kestrune installer: ICoreWebView2::get_Settings: ", "0x80004003"},  // E_POINTER
      // Without its page the frameless window has nothing that could close it.
      {L"page", L"start-page",
       "error while running kestrune installer: load the start page http://kestrune.localhost/index.html: web error "
       "status 12\n",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(narrow(row.mode) + " " + narrow(row.fault.value_or(L"")));
    test::EnvOverride mode{L"KESTRUNE_FAKE_WEBVIEW2", row.mode};
    test::EnvOverride fault{L"KESTRUNE_FAKE_WEBVIEW2_FAULT", row.fault};
    const std::size_t controllers_before = all(record(), "controller.parent").size();
    const Finished finished = run_setup(L"");
    EXPECT_EQ(finished.exit_code, kFailFast);
    EXPECT_EQ(finished.error_output.rfind(row.error_start, 0), 0u) << finished.error_output;
    EXPECT_NE(finished.error_output.find(row.error_holds), std::string::npos) << finished.error_output;
    if (std::wstring_view(row.mode) == L"not-an-environment") {
      // Asked for the interface, refused, and never used as an environment.
      EXPECT_EQ(last(record(), "environment.query"), "ICoreWebView2Environment");  // E_NOINTERFACE above
      EXPECT_EQ(all(record(), "controller.parent").size(), controllers_before) << "no controller was asked for";
    }
  }
  EXPECT_EQ(last(record(), "controller.parent"), "KestruneSetupWindow") << "the web view goes into the window";
}

TEST_F(WithFakeRuntime, AWholeSessionServesAssetsRefusesStrangersAndEndsWithZero) {
  test::EnvOverride mode{L"KESTRUNE_FAKE_WEBVIEW2", L"page"};
  const Finished finished = run_setup(L"");
  const Record seen = record();
  std::string trace;
  for (const auto& [name, value] : seen) trace += name + "=" + value + "\n";
  ASSERT_EQ(finished.exit_code, 0u) << finished.error_output << trace;
  EXPECT_EQ(finished.error_output, "");

  // Release settings, all made before the first navigation.
  const std::pair<const char*, const char*> settings[] = {
      {"settings.put_IsZoomControlEnabled", "FALSE"},
      {"settings.put_IsStatusBarEnabled", "FALSE"},
      {"settings.put_AreHostObjectsAllowed", "FALSE"},
      {"settings.put_AreDevToolsEnabled", "FALSE"},
      {"settings.put_AreBrowserAcceleratorKeysEnabled", "FALSE"},
      {"settings.put_IsPinchZoomEnabled", "FALSE"},
  };
  for (const auto& [name, value] : settings) EXPECT_EQ(last(seen, name), value) << name;
  EXPECT_EQ(last(seen, "filter"), "http://kestrune.localhost/* 0");
  EXPECT_NE(all(seen, "script").front().find("'contextmenu'"), std::string::npos);
  const auto position = [&](const std::string& name) {
    return std::find_if(seen.begin(), seen.end(), [&](const auto& line) { return line.first == name; }) - seen.begin();
  };
  EXPECT_LT(position("settings.put_AreDevToolsEnabled"), position("navigate"));
  EXPECT_LT(position("filter"), position("navigate"));
  EXPECT_LT(all(seen, "script").size() == 2 ? position("script") + 1 : 0, position("navigate"))
      << "the context-menu script is in place before the page loads";
  EXPECT_EQ(last(seen, "navigate"), "http://kestrune.localhost/index.html");
  EXPECT_EQ(last(seen, "controller.visible"), "TRUE");
  EXPECT_EQ(last(seen, "controller.bounds"), "0,0,560,440");

  // The page's session.
  EXPECT_EQ(last(seen, "resource http://kestrune.localhost/index.html"),
            "200 OK | Content-Type: text/html; charset=utf-8 | " +
                std::to_string(load_asset("/index.html")->body.size()) + " bytes")
      << "served decompressed";
  EXPECT_EQ(last(seen, "resource http://kestrune.localhost/index.html?v2#top"),
            last(seen, "resource http://kestrune.localhost/index.html"))
      << "query and fragment are not part of the key";
  EXPECT_EQ(last(seen, "resource http://kestrune.localhost/missing.js"),
            "404 Not Found | Content-Type: text/plain; charset=utf-8 | 0 bytes");
  EXPECT_EQ(last(seen, "navigation http://kestrune.localhost/index.html"), "allowed");
  EXPECT_EQ(last(seen, "navigation https://example.com/"), "cancelled");
  EXPECT_EQ(last(seen, "frame navigation http://kestrune.localhost.example.com/"), "cancelled");
  EXPECT_EQ(last(seen, "new window"), "handled");
  EXPECT_EQ(all(seen, "posted"), (std::vector<std::string>{
                                     R"({"id":2,"ok":true,"value":1})",
                                     R"({"id":3,"ok":false,"error":"operation window.toggle_maximize is not allowed"})",
                                     R"({"id":4,"ok":true,"value":null})",
                                 }))
      << "the foreign document's message was dropped unanswered";
  EXPECT_EQ(last(seen, "controller.closed"), "1");
}

TEST_F(WithFakeRuntime, EveryRequestUnderTheLocalOriginIsAnsweredByTheProgram) {
  // A request the host leaves without a response would go on to the network, to whatever
  // listens on this machine's port 80 under the .localhost name.
  const std::string error = "500 Internal Server Error |  | 0 bytes";
  const struct {
    const wchar_t* fault;
    std::string page, missing;
  } rows[] = {
      {L"asset-response", error, "404 Not Found | Content-Type: text/plain; charset=utf-8 | 0 bytes"},
      {L"request-uri", error, error},
      // Not even an error response: held back, never passed on.
      {L"every-response", "held", "held"},
  };
  test::EnvOverride mode{L"KESTRUNE_FAKE_WEBVIEW2", L"page"};
  for (const auto& row : rows) {
    SCOPED_TRACE(narrow(row.fault));
    test::EnvOverride fault{L"KESTRUNE_FAKE_WEBVIEW2_FAULT", row.fault};
    ::DeleteFileW((scratch / L"record.txt").c_str());
    const Finished finished = run_setup(L"");
    EXPECT_EQ(finished.exit_code, 0u) << finished.error_output;
    const Record seen = record();
    EXPECT_EQ(last(seen, "resource http://kestrune.localhost/index.html"), row.page);
    EXPECT_EQ(last(seen, "resource http://kestrune.localhost/missing.js"), row.missing);
  }
}

TEST(Entry, RuntimeVersionIsReadFromTheUpdatersKeys) {
  RuntimeRegistry registry;
  EXPECT_EQ(webview2_version(), std::nullopt);
  // A machine-wide placeholder, while the real install is the user's.
  RuntimeRegistry::set(HKEY_LOCAL_MACHINE, kMachineClients32, L"pv", L"0.0.0.0");
  RuntimeRegistry::set(HKEY_CURRENT_USER, kClients, L"pv", L"121.0.2277.83");
  EXPECT_EQ(webview2_version(), "121.0.2277.83");
  RuntimeRegistry::set(HKEY_LOCAL_MACHINE, kMachineClients32, L"pv", L"122.0.2365.52");
  EXPECT_EQ(webview2_version(), "122.0.2365.52") << "the machine's 32-bit view comes first";
}

}  // namespace
}  // namespace kestrune
