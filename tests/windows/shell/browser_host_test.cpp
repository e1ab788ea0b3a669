// kestrune-setup-browser.exe over real HTTP: each test starts the program, reads its address
// from its first line of output and talks to it as the page (or a foreign caller) would.
#include <httplib.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "core/json.hpp"
#include "shell/assets.hpp"
#include "support/test_support.hpp"
#include "win/raii.hpp"

namespace kestrune {
namespace {

// One run of the browser host, with its output read as it comes.
class Host {
 public:
  Host() {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    ::CreatePipe(&out_read, &out_write, &inheritable, 0);
    ::CreatePipe(&err_read, &err_write, &inheritable, 0);
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    const std::wstring exe = test::built_program(L"kestrune-setup-browser.exe");
    std::wstring line = L"\"" + exe + L"\"";
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &info);
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    out_.reset(out_read);
    err_.reset(err_read);
    if (!started) {
      ADD_FAILURE() << "cannot start kestrune-setup-browser.exe: " << ::GetLastError();
      return;
    }
    process_.reset(info.hProcess);
    ::CloseHandle(info.hThread);
    errors_ = std::thread([this] { drain(err_.get(), log_); });
    first_line_ = read_line();
    std::smatch m;
    static const std::regex address(R"(^http://127\.0\.0\.1:(\d+)/index\.html\?key=([0-9a-f]{64})\r?$)");
    if (std::regex_match(first_line_, m, address)) {
      port = std::stoi(m[1]);
      key = m[2];
    }
    rest_ = std::thread([this] { drain(out_.get(), more_output_); });
  }
  ~Host() {
    end();
    if (errors_.joinable()) errors_.join();
    if (rest_.joinable()) rest_.join();
  }
  // Ends the program if it still runs, which also ends its connections.
  void end() {
    if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.get(), 99);
  }

  const std::string& first_line() const { return first_line_; }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }
  std::string ipc_path() const { return "/ipc?key=" + key; }
  std::string events_path() const { return "/events?key=" + key; }
  int post(std::string_view message) const {
    auto c = client();
    auto answer = c.Post(ipc_path(), std::string(message), "application/json");
    return answer ? answer->status : -1;
  }
  // The exit code, once the program has ended within `timeout_ms`.
  std::optional<DWORD> wait_for_exit(DWORD timeout_ms) {
    if (::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    if (errors_.joinable()) errors_.join();
    return code;
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  int port = 0;
  std::string key;

 private:
  std::string read_line() {
    std::string line;
    char c;
    DWORD got = 0;
    while (::ReadFile(out_.get(), &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    return line;
  }
  void drain(HANDLE from, std::string& into) {
    char buffer[1024];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      std::lock_guard lock(mutex_);
      into.append(buffer, got);
    }
  }

  win::UniqueHandle process_, out_, err_;
  std::string first_line_;
  std::mutex mutex_;
  std::string log_, more_output_;
  std::thread errors_, rest_;
};

// The page's side of /events: every `data:` record, in order.
class Stream {
 public:
  explicit Stream(Host& host, httplib::Headers headers = {}) : host_(host), client_(host.client()) {
    thread_ = std::thread([this, path = host.events_path(), headers] {
      auto answer = client_.Get(path.c_str(), headers, [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        buffer_.append(data, size);
        for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos; buffer_.erase(0, end + 2)) {
          const std::string record = buffer_.substr(0, end);
          if (record.rfind("data: ", 0) == 0) records_.push_back(*parse_json(record.substr(6)));
        }
        changed_.notify_all();
        return true;
      });
      std::lock_guard lock(mutex_);
      status_ = answer ? answer->status : -1;
      ended_ = true;
      changed_.notify_all();
    });
  }
  // A stream is read to the end of its test; ending the program ends the stream at once
  // (Wine does not wake a blocked read when the socket is shut down from another thread).
  ~Stream() {
    host_.end();
    thread_.join();
  }
  // The first `count` records, waiting for them up to 20 s.
  std::vector<Json> take(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return records_.size() >= count || ended_; });
    return records_;
  }
  std::vector<Json> so_far() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  Host& host_;
  httplib::Client client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string buffer_;
  std::vector<Json> records_;
  int status_ = 0;
  bool ended_ = false;
};

TEST(BrowserHost, FirstLineIsTheAddressWithAFreshKey) {
  Host one, two;
  ASSERT_NE(one.port, 0) << one.first_line();
  ASSERT_NE(two.port, 0) << two.first_line();
  EXPECT_NE(one.key, two.key);
  EXPECT_NE(one.port, two.port);
}

TEST(BrowserHost, ServesTheAssetTableWithTheBridgeScriptInjected) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  auto client = host.client();

  for (const AssetEntry& entry : asset_entries()) {
    SCOPED_TRACE(entry.path);
    auto answer = client.Get(entry.path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    auto asset = load_asset(entry.path);
    EXPECT_EQ(answer->get_header_value("Content-Type"), asset->content_type);
    if (std::string_view(entry.path) != "/index.html") {
      EXPECT_EQ(answer->body, asset->body);
    }
  }

  auto page = client.Get("/index.html?key=" + host.key);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << "the query is ignored";
  const std::string& html = page->body;
  const auto bridge = html.find("window.chrome = Object.assign(window.chrome ?? {}, { webview })");
  ASSERT_NE(bridge, std::string::npos);
  EXPECT_GT(bridge, html.find("<head")) << "inside the head";
  EXPECT_LT(bridge, html.find("<script type=\"module\"")) << "before the page's own script";
  std::string without = html;
  const auto start = without.find("<script>(() => {");
  without.erase(start, without.find("</script>", start) + 9 - start);
  EXPECT_EQ(without, load_asset("/index.html")->body) << "the page is otherwise unchanged";

  for (const char* missing : {"/", "/Index.html", "/assets/", "/favicon.ico", "/index.html/"}) {
    auto answer = client.Get(missing);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << missing;
  }
}

TEST(BrowserHost, RefusesCallersThatAreNotItsOwnPage) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  const std::string own = "127.0.0.1:" + std::to_string(host.port);
  struct Row {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const Row rows[] = {
      {"no key", "/events", {}, 403},
      {"a wrong key", "/events?key=" + std::string(64, 'a'), {}, 403},
      {"the key cut short", "/events?key=" + host.key.substr(0, 63), {}, 403},
      {"another host name (DNS rebinding)", "/index.html", {{"Host", "evil.example:" + std::to_string(host.port)}}, 403},
      {"localhost instead of the address", "/index.html", {{"Host", "localhost:" + std::to_string(host.port)}}, 403},
      {"another page's origin", "/index.html", {{"Origin", "http://evil.example"}}, 403},
      {"an opaque origin", "/index.html", {{"Origin", "null"}}, 403},
      {"its own origin", "/index.html", {{"Origin", "http://" + own}}, 200},
  };
  auto client = host.client();
  for (const Row& row : rows) {
    auto answer = client.Get(row.path, row.headers);
    ASSERT_TRUE(answer) << row.name;
    EXPECT_EQ(answer->status, row.status) << row.name;
  }

  // A call with the wrong key is refused and never runs.
  Stream stream(host);
  auto foreign = client.Post("/ipc?key=" + std::string(64, '0'), R"({"id":1,"cmd":"window.close"})", "text/plain");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  httplib::Headers foreign_origin{{"Origin", "http://evil.example"}};
  auto cross = client.Post(host.ipc_path(), foreign_origin, R"({"id":2,"cmd":"window.close"})", "text/plain");
  ASSERT_TRUE(cross);
  EXPECT_EQ(cross->status, 403);
  EXPECT_EQ(host.post(R"({"id":3,"cmd":"default_install_dir"})"), 204);
  const auto records = stream.take(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["id"], 3) << "the refused calls left no answer behind";
  EXPECT_FALSE(host.wait_for_exit(0)) << "and the window was not closed";
}

TEST(BrowserHost, AnswersEveryCallInOrderOnTheEventStream) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  // Calls made before the page listens are kept for it.
  EXPECT_EQ(host.post(R"({"id":1,"cmd":"event.listen","args":{"event":"install_progress"}})"), 204);
  Stream stream(host);
  for (const char* message : {R"({"id":2,"cmd":"install_launcher","args":{"opts":{"desktopShortcut":true}}})",
                              R"({"id":3,"cmd":"window.toggle_maximize"})", R"({"id":4,"cmd":"Default_Install_Dir"})",
                              "not json", R"({"id":5,"cmd":"window.minimize"})"}) {
    EXPECT_EQ(host.post(message), 204);
  }
  const auto records = stream.take(6);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0]["id"], 1);
  EXPECT_EQ(records[1]["error"].get<std::string>().rfind("invalid args `opts` for command `install_launcher`: ", 0), 0u);
  EXPECT_EQ(records[2]["error"], "operation window.toggle_maximize is not allowed");
  EXPECT_EQ(records[3]["error"], "Command Default_Install_Dir not found");
  EXPECT_TRUE(records[4]["id"].is_null());
  EXPECT_EQ(records[5]["id"], 5);
  EXPECT_TRUE(records[5]["ok"].get<bool>());
  EXPECT_NE(host.log().find("window.minimize"), std::string::npos) << "window operations are logged";
}

TEST(BrowserHost, AWholeInstallationArrivesAsSixEventsThenItsAnswer) {
  // The user's folders and the product's keys for this test only.
  test::TempDir home;
  ::CreateDirectoryW((home / L"Local").c_str(), nullptr);
  ::CreateDirectoryW((home / L"Roaming").c_str(), nullptr);
  test::EnvOverride user_profile{L"USERPROFILE", home.path()};
  test::EnvOverride local{L"LOCALAPPDATA", home / L"Local"};
  test::EnvOverride roaming{L"APPDATA", home / L"Roaming"};
  test::KeyBackup app_key{L"Software\\Kestrune"};
  test::KeyBackup uninstall_key{L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune"};
  test::KeyBackup scheme_key{L"Software\\Classes\\kestrune"};

  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  const std::string target = test::narrow(home / L"Игры & моды\\Kestrune");
  Json install = {{"id", 2}, {"cmd", "install_launcher"}};
  install["args"]["opts"] = {{"targetDir", target},
                             {"desktopShortcut", false},
                             {"startMenuShortcut", false},
                             {"launchAfter", true}};
  EXPECT_EQ(host.post(R"({"id":1,"cmd":"event.listen","args":{"event":"install_progress"}})"), 204);
  EXPECT_EQ(host.post(dump_json(install)), 204);

  const auto records = stream.take(8);
  ASSERT_EQ(records.size(), 8u) << (records.empty() ? "" : dump_json(records.back()));
  EXPECT_EQ(records[0]["id"], 1);
  const std::pair<const char*, int> phases[] = {{"Подготовка", 5},           {"Копирование Kestrune", 25},
                                                {"Установка деинсталлера", 40}, {"Создание ярлыков", 55},
                                                {"Регистрация в системе", 80}, {"Завершение", 100}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(dump_json(records[i + 1]), dump_json(Json{{"event", "install_progress"},
                                                        {"payload", {{"phase", phases[i].first}, {"pct", phases[i].second}}}}));
  }
  Json expected = {{"id", 2}, {"ok", true}};
  expected["value"] = {{"installDir", target}, {"launcherExe", target + "\\kestrune.exe"}, {"launchAfter", true}};
  EXPECT_EQ(dump_json(records[7]), dump_json(expected));
  EXPECT_TRUE(test::exists(home / L"Игры & моды\\Kestrune\\kestrune.exe"));
  EXPECT_TRUE(test::exists(home / L"Игры & моды\\Kestrune\\uninstall.exe"));
}

TEST(BrowserHost, ClosingTheWindowAnswersThenEndsWithZero) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  EXPECT_EQ(host.post(R"({"id":6,"cmd":"window.set_focus"})"), 204);
  ASSERT_EQ(stream.take(1).size(), 1u) << "the page is listening";
  EXPECT_EQ(host.post(R"({"id":7,"cmd":"window.close"})"), 204);
  const auto records = stream.take(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(dump_json(records[1]), R"({"id":7,"ok":true,"value":null})");
  EXPECT_EQ(host.wait_for_exit(20000), std::optional<DWORD>(0));
  EXPECT_NE(host.log().find("window.close"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
