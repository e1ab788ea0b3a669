// kestrune-setup-browser.exe over real HTTP: each test starts the program, reads its address
// from its first line of output and talks to it as the page (or a foreign caller) would.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "core/json.hpp"
#include "core/product.hpp"
#include "shell/assets.hpp"
#include "support/test_support.hpp"
#include "win/raii.hpp"

namespace kestrune {
namespace {

// One run of the browser host, with its output read as it comes.
class Host {
 public:
  // The program is started with its stdout and stderr on pipes. Its first stdout line is read
  // here, before the constructor returns, to get the port and the key. After that, both pipes are
  // read on threads, so the program never blocks on a full pipe.
  Host() {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    // Only the write ends may be inherited; the read ends are then made non-inheritable, so the
    // child holds no handle that would keep its own output open.
    HANDLE out_read, out_write, err_read, err_write;
    ::CreatePipe(&out_read, &out_write, &inheritable, 0);
    ::CreatePipe(&err_read, &err_write, &inheritable, 0);
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // With this flag the child writes to the two pipes; no stdin handle is given.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    const std::wstring exe = test::built_program(L"kestrune-setup-browser.exe");
    // CreateProcessW may write into the command-line buffer, so a mutable wstring is passed
    // through `data()`; the quotes keep a path with spaces as one argument.
    std::wstring line = L"\"" + exe + L"\"";
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &info);
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    // The parent's write ends were closed just above. Once the child ends, the last writer is gone
    // and ReadFile reports end of file, which is what lets `read_line` and `drain` return.
    out_.reset(out_read);
    err_.reset(err_read);
    // On a failed start, `port` stays 0, which every test asserts against right after
    // construction.
    if (!started) {
      ADD_FAILURE() << "cannot start kestrune-setup-browser.exe: " << ::GetLastError();
      return;
    }
    process_.reset(info.hProcess);
    ::CloseHandle(info.hThread);
    // stderr is drained before the first line is awaited, so a program that writes much to stderr
    // before printing its address cannot stall on a full pipe.
    errors_ = std::thread([this] { drain(err_.get(), log_); });
    first_line_ = read_line();
    std::smatch m;
    static const std::regex address(R"(^http://127\.0\.0\.1:(\d+)/index\.html\?key=([0-9a-f]{64})\r?$)");
    if (std::regex_match(first_line_, m, address)) {
      port = std::stoi(m[1]);
      key = m[2];
    }
    // The remaining stdout is kept read, even though no test looks at it, so that later writes by
    // the program do not block.
    rest_ = std::thread([this] { drain(out_.get(), more_output_); });
  }
  // The program is ended first: only then do both pipes reach end of file, so the two joins below
  // cannot wait forever.
  ~Host() {
    end();
    if (errors_.joinable()) errors_.join();
    if (rest_.joinable()) rest_.join();
  }
  // Ends the program if it still runs, which also ends its connections.
  void end() {
    // The program is terminated only if the zero-timeout wait says it still runs. Exit code 99
    // keeps such an end apart from the 0 of a normal close.
    if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.get(), 99);
  }

  const std::string& first_line() const { return first_line_; }
  httplib::Client client() const {
    // The 20 s read timeout bounds each request, so a host that stops answering fails the test
    // instead of hanging it.
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }
  std::string ipc_path() const { return "/ipc?key=" + key; }
  std::string events_path() const { return "/events?key=" + key; }
  // Gives -1 when no response came at all, which keeps that case apart from any HTTP status.
  int post(std::string_view message) const {
    auto c = client();
    auto answer = c.Post(ipc_path(), std::string(message), "application/json");
    return answer ? answer->status : -1;
  }
  // The exit code, once the program has ended within `timeout_ms`.
  std::optional<DWORD> wait_for_exit(DWORD timeout_ms) {
    // With a timeout of 0 this is a poll: it gives nullopt while the program runs. After an exit,
    // joining the stderr reader makes `log()` hold everything the program wrote.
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
  // Whether `text` reaches the log within 10 s: it is read from a pipe as it comes.
  bool log_shows(std::string_view text) {
    // There are 100 checks, 100 ms apart, about 10 s in all. The Sleep sits in the increment, so
    // the first check happens at once and no sleep follows the last.
    for (int i = 0; i < 100; ++i, ::Sleep(100)) {
      if (log().find(text) != std::string::npos) return true;
    }
    return false;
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
    // The loop ends when ReadFile fails or reads nothing, which happens once the program has
    // ended. `mutex_` is shared with `log()`, which reads `log_` while this thread appends to it.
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
  // `/events` is read on its own thread. The callback splits the text at blank lines ("\n\n") and
  // parses each record that starts with "data: " as JSON; other records are dropped. Records are
  // kept in the order they arrived.
  explicit Stream(Host& host, httplib::Headers headers = {}) : host_(host), client_(host.client()) {
    thread_ = std::thread([this, path = host.events_path(), headers] {
      auto answer = client_.Get(path.c_str(), headers, [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        buffer_.append(data, size);
        // For example, a buffer of `data: {"id":1}\n\ndata: {` yields one record and keeps `data:
        // {` for the next piece of the stream.
        for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos; buffer_.erase(0, end + 2)) {
          const std::string record = buffer_.substr(0, end);
          if (record.rfind("data: ", 0) == 0) records_.push_back(*parse_json(record.substr(6)));
        }
        changed_.notify_all();
        // Returning true keeps the download going until the host closes the stream.
        return true;
      });
      // This runs once the Get has returned, because the stream ended or failed. Setting `ended_`
      // stops any `take` that waits for records that will never come.
      std::lock_guard lock(mutex_);
      status_ = answer ? answer->status : -1;
      ended_ = true;
      changed_.notify_all();
    });
  }
  // A stream is read to the end of its test; ending the program ends the stream at once
  // (Wine does not wake a blocked read when the socket is shut down from another thread).
  ~Stream() {
    // Ending the program is what makes the blocked Get on the reader thread return, so the join
    // can finish.
    host_.end();
    thread_.join();
  }
  // The first `count` records, waiting for them up to 20 s.
  std::vector<Json> take(std::size_t count) {
    std::unique_lock lock(mutex_);
    // This returns every record so far, which may be fewer than `count` if 20 s pass or the stream
    // ends. Callers check the size before they index.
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

// A plain TCP connection to the host, for requests that no HTTP client library sends.
class Raw {
 public:
  // SO_RCVTIMEO of 20000 ms bounds each `recv`, so `response()` gives 0 instead of hanging when
  // the host stays silent.
  explicit Raw(int port) : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    const DWORD timeout_ms = 20000;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof(timeout_ms));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves `connected_` false, and each test asserts on it before sending.
    connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Raw() { ::closesocket(socket_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }
  // Tells the host that nothing more comes: the end of a body sent without a length.
  void finish_sending() { ::shutdown(socket_, SD_SEND); }
  // `send` may take only part of the bytes, so it is called again on the rest. It gives false as
  // soon as a send fails, for example after the host has closed the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const int sent = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // The status of the next response, read whole (its body by Content-Length) so that the
  // connection can carry another request; 0 when the connection ends first.
  int response() {
    std::size_t head_end;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive()) return 0;
    }
    // The head keeps the "\r\n" of its last header line, so the Content-Length pattern, which
    // needs "\r\n" on both sides, also matches when that header comes last.
    std::string head = buffer_.substr(0, head_end + 2);
    std::smatch status;
    if (!std::regex_search(head, status, std::regex(R"(^HTTP/1\.1 (\d{3}) )"))) return 0;
    std::size_t length = 0;
    std::smatch content_length;
    if (std::regex_search(head, content_length, std::regex(R"(\r\nContent-Length: (\d+)\r\n)", std::regex::icase))) {
      length = std::stoul(content_length[1]);
    }
    // The loop waits until the head, its blank line (4 bytes) and `length` body bytes are all
    // buffered.
    while (buffer_.size() < head_end + 4 + length) {
      if (!receive()) return 0;
    }
    buffer_.erase(0, head_end + 4 + length);
    return std::stoi(status[1]);
  }

 private:
  // `recv` gives 0 when the host closed the connection and a negative value on an error or on the
  // 20 s timeout; each counts as the end.
  bool receive() {
    char chunk[4096];
    const int got = ::recv(socket_, chunk, sizeof(chunk), 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  SOCKET socket_;
  bool connected_ = false;
  std::string buffer_;
};

// A request with the header lines `headers` ("Name: value\r\n" each) and `body`.
std::string request(std::string_view method, std::string_view path, std::string_view headers,
                    std::string_view body = {}) {
  // Header lines are copied as given, so a test can repeat Host or leave it out. Content-Type and
  // Content-Length are added only for a non-empty body. For example, GET, "/index.html" and "Host:
  // h\r\n" give "GET /index.html HTTP/1.1\r\nHost: h\r\n\r\n".
  std::string text = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n";
  text += std::string(headers);
  if (!body.empty()) text += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

// Two programs run at the same time here, and each must get its own port and its own key.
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

  // Every table entry is served with the table's content type. Bodies are compared for all entries
  // except "/index.html", which is served with the bridge script added.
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
  // This is the line of the bridge script that the host puts into the page.
  const auto bridge = html.find("window.chrome = Object.assign(window.chrome ?? {}, { webview })");
  ASSERT_NE(bridge, std::string::npos);
  EXPECT_GT(bridge, html.find("<head")) << "inside the head";
  EXPECT_LT(bridge, html.find("<script type=\"module\"")) << "before the page's own script";
  // The first "<script>(() => {" block is cut out up to and including "</script>" (9 characters).
  // What remains must match the stored page byte for byte.
  std::string without = html;
  const auto start = without.find("<script>(() => {");
  without.erase(start, without.find("</script>", start) + 9 - start);
  EXPECT_EQ(without, load_asset("/index.html")->body) << "the page is otherwise unchanged";

  // None of these paths maps to the page: there is no default for "/", no case folding and no
  // trailing-slash tolerance.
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
      {"another host name (DNS rebinding)",
       "/index.html",
       {{"Host", "evil.example:" + std::to_string(host.port)}},
       403},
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
  // If the refused calls (ids 1 and 2) had run, their answers would come first; id 3 as the first
  // record shows they did not.
  EXPECT_EQ(host.post(R"({"id":3,"cmd":"default_install_dir"})"), 204);
  const auto records = stream.take(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["id"], 3) << "the refused calls left no answer behind";
  EXPECT_FALSE(host.wait_for_exit(0)) << "and the window was not closed";
}

constexpr std::string_view kClose = R"({"id":1,"cmd":"window.close"})";

// After calls that had to be refused: the next call's answer is the first on the stream, and
// the window is still open.
void expect_none_ran(Host& host, Stream& stream) {
  // This call is served with 204, and its answer, id 3, must be the first record on a stream that
  // was open while the refused calls were sent.
  EXPECT_EQ(host.post(R"({"id":3,"cmd":"default_install_dir"})"), 204);
  const auto records = stream.take(1);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0]["id"], 3) << "a refused call left an answer behind";
  EXPECT_FALSE(host.wait_for_exit(0)) << "a refused call closed the window";
}

TEST(BrowserHost, AnswersBadRequestToTwoHostsOrTwoOriginsAndRunsNothing) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  const std::string own = "127.0.0.1:" + std::to_string(host.port);
  const std::string foreign = "evil.example:" + std::to_string(host.port);
  // Each row sends window.close on a fresh connection. A repeated Host or Origin, even an
  // identical one or one differing only in letter case, and a missing Host all get 400 rather than
  // 403.
  const struct {
    const char* name;
    std::string headers;
  } rows[] = {
      {"its own Host, then a foreign one", "Host: " + own + "\r\nHost: " + foreign + "\r\n"},
      {"a foreign Host, then its own", "Host: " + foreign + "\r\nHost: " + own + "\r\n"},
      {"its own Host twice, in other letter case", "Host: " + own + "\r\nhost: " + own + "\r\n"},
      {"no Host", ""},
      {"its own Origin, then a foreign one",
       "Host: " + own + "\r\nOrigin: http://" + own + "\r\nOrigin: http://evil.example\r\n"},
      {"its own Origin twice", "Host: " + own + "\r\nOrigin: http://" + own + "\r\nOrigin: http://" + own + "\r\n"},
  };
  for (const auto& row : rows) {
    Raw raw(host.port);
    ASSERT_TRUE(raw.connected()) << row.name;
    raw.send(request("POST", host.ipc_path(), row.headers + "Connection: close\r\n", kClose));
    EXPECT_EQ(raw.response(), 400) << row.name;
  }
  expect_none_ran(host, stream);
}

TEST(BrowserHost, ChecksEveryRequestOfAKeptAliveConnection) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  const std::string own = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\n";
  const std::string origin = "Origin: http://127.0.0.1:" + std::to_string(host.port) + "\r\n";
  const struct {
    const char* name;
    std::string path, headers;
  } rows[] = {
      {"a foreign Host", host.ipc_path(), "Host: evil.example:" + std::to_string(host.port) + "\r\n"},
      {"a foreign Origin", host.ipc_path(), own + "Origin: http://evil.example\r\n"},
      {"a wrong key", "/ipc?key=" + std::string(64, '0'), own + origin},
      {"no key", "/ipc", own + origin},
  };
  // In the first pass, the second request is sent only after the first response. In the second
  // pass, both go out in one write, so the host must check the second request as it parses it from
  // the bytes left over after the first.
  for (const bool pipelined : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (pipelined ? ", sent with the first request in one write" : ""));
      Raw raw(host.port);
      ASSERT_TRUE(raw.connected());
      const std::string first = request("GET", "/index.html", own + origin);
      const std::string second = request("POST", row.path, row.headers, kClose);
      raw.send(pipelined ? first + second : first);
      // `response()` consumes the first response exactly by its Content-Length, so the next call
      // reads the second.
      EXPECT_EQ(raw.response(), 200) << "the first request, the page's own";
      if (!pipelined) raw.send(second);
      EXPECT_EQ(raw.response(), 403) << "the second request, on the same connection";
    }
  }
  expect_none_ran(host, stream);
}

TEST(BrowserHost, RefusesAnOversizedHeadAndRunsNothing) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  const std::string own = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\n";
  // Each of the `count` lines looks like "X-Filler-<i>: " followed by `size` 'a's. The rows put
  // bounds on both the number of header lines (50 pass, 100 do not) and their total size (40 lines
  // of about 1 KB each do not pass).
  const auto filler = [](int count, std::size_t size) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "X-Filler-" + std::to_string(i) + ": " + std::string(size, 'a') + "\r\n";
    return lines;
  };
  const struct {
    const char* name;
    std::string headers;
    bool served;
  } rows[] = {
      {"50 short headers, more than a browser sends", filler(50, 8), true},
      {"100 short headers", filler(100, 1), false},
      {"40 headers of 1,000 bytes", filler(40, 1000), false},
      {"2,000 short headers", filler(2000, 1), false},
  };
  for (const auto& row : rows) {
    Raw raw(host.port);
    ASSERT_TRUE(raw.connected()) << row.name;
    // The host may close the connection before it has all: the rest is then not sent.
    raw.send(request("POST", host.ipc_path(), own + row.headers + "Connection: close\r\n",
                     row.served ? R"({"id":2,"cmd":"window.set_focus"})" : kClose));
    // A status of 0 means the connection ended before a full response could be read.
    const int status = raw.response();
    if (row.served) {
      EXPECT_EQ(status, 204) << row.name;
    } else {
      // 400, unless the host's close reset the connection before its answer was read.
      EXPECT_TRUE(status == 400 || status == 0) << row.name << ": " << status;
    }
  }
  // The refused rows carried window.close with id 1, so id 2 as the first record shows that only
  // the served row ran.
  const auto records = stream.take(1);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0]["id"], 2) << "the request within the bounds was answered";
  EXPECT_EQ(host.post(R"({"id":3,"cmd":"default_install_dir"})"), 204);
  const auto next = stream.take(2);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[1]["id"], 3) << "a refused call left an answer behind";
  EXPECT_FALSE(host.wait_for_exit(0)) << "a refused call closed the window";
}

// `body` as chunks of at most `size` bytes, with the last chunk.
std::string chunked(std::string_view body, std::size_t size) {
  // Each chunk gets its size in hex, and the zero-size last chunk ends the body. For example,
  // "abcdefghij" with size 4 gives "4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n"; an empty body
  // gives only "0\r\n\r\n".
  std::string text;
  char line[32];
  for (std::size_t at = 0; at < body.size(); at += size) {
    const std::string_view chunk = body.substr(at, size);
    std::snprintf(line, sizeof(line), "%zx\r\n", chunk.size());
    text += line;
    text += chunk;
    text += "\r\n";
  }
  return text + "0\r\n\r\n";
}

TEST(BrowserHost, HoldsEveryBodyToItsBoundHoweverItIsFramed) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  const std::string own = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\n";
  // The window.close call padded to 3 MB with the spaces that JSON allows after it: served,
  // it would close the window.
  const std::string big = std::string(kClose) + std::string(3 * 1024 * 1024, ' ');
  // This head carries neither Content-Length nor Transfer-Encoding; each row adds its own framing.
  const std::string head = "POST " + host.ipc_path() + " HTTP/1.1\r\n" + own + "Connection: close\r\n";
  const struct {
    const char* name;
    std::string request;
    bool ends_the_body = false;  // the client stops sending to end a body without a length
  } rows[] = {
      {"3 MB in chunks of 64 KB", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(big, 64 * 1024)},
      {"3 MB in one chunk", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(big, big.size())},
      {"3 MB without a length", head + "\r\n" + big, true},
  };
  // Each row must be refused with 413 or cut off. The result of `send` is ignored, because the
  // host may stop reading partway through.
  for (const auto& row : rows) {
    Raw raw(host.port);
    ASSERT_TRUE(raw.connected()) << row.name;
    raw.send(row.request);  // fails once the host has stopped reading
    // For the row without a length, shutting down sending is what marks the end of the body.
    if (row.ends_the_body) raw.finish_sending();
    const int status = raw.response();
    // 413, unless the host's close reset the connection before its answer was read.
    EXPECT_TRUE(status == 413 || status == 0) << row.name << ": " << status;
  }

  // A chunked call within the bound is served as before.
  Raw raw(host.port);
  ASSERT_TRUE(raw.connected());
  // The small body arrives in 5-byte chunks, so the host must join many chunks back into one call.
  raw.send(head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(R"({"id":2,"cmd":"window.set_focus"})", 5));
  EXPECT_EQ(raw.response(), 204);
  ASSERT_EQ(stream.take(1).size(), 1u);
  EXPECT_EQ(stream.so_far()[0]["id"], 2);
  EXPECT_EQ(host.post(R"({"id":3,"cmd":"default_install_dir"})"), 204);
  const auto records = stream.take(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]["id"], 3) << "an oversized call left an answer behind";
  EXPECT_FALSE(host.wait_for_exit(0)) << "an oversized call closed the window";
}

TEST(BrowserHost, AnswersBadRequestToABodyWhoseLengthCouldBeReadTwoWays) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  const std::string own = "Host: 127.0.0.1:" + std::to_string(host.port) + "\r\n";
  const std::string head = "POST " + host.ipc_path() + " HTTP/1.1\r\n" + own + "Connection: close\r\n";
  // kClose is 29 bytes long, so this length is correct; only the way the length is given varies
  // between the rows below.
  const std::string length = "Content-Length: " + std::to_string(kClose.size()) + "\r\n";
  const struct {
    const char* name;
    std::string request;
  } rows[] = {
      {"Content-Length, then Transfer-Encoding",
       head + length + "Transfer-Encoding: chunked\r\n\r\n" + chunked(kClose, 8)},
      {"Transfer-Encoding, then Content-Length",
       head + "Transfer-Encoding: chunked\r\n" + length + "\r\n" + chunked(kClose, 8)},
      {"the same Content-Length twice", head + length + length + "\r\n" + std::string(kClose)},
      {"two different Content-Lengths", head + length + "Content-Length: 5\r\n\r\n" + std::string(kClose)},
      {"a Content-Length that is not a number", head + "Content-Length: +29\r\n\r\n" + std::string(kClose)},
      {"a transfer coding other than chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked(kClose, 8)},
  };
  // Every framing that could be read two ways gets 400, and `expect_none_ran` then shows that none
  // of the window.close calls ran.
  for (const auto& row : rows) {
    Raw raw(host.port);
    ASSERT_TRUE(raw.connected()) << row.name;
    raw.send(row.request);
    EXPECT_EQ(raw.response(), 400) << row.name;
  }
  expect_none_ran(host, stream);
}

TEST(BrowserHost, ServesThePageWhileManySlowClientsHoldConnections) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  // More slow clients than the host has workers. Each sends part of a request, then one byte
  // a second, which keeps any per-read timeout from ending it.
  constexpr int kSlow = 40;
  // This request head is never finished: each slow client keeps adding bytes to the X-Slow value.
  const std::string start = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) + "\r\nX-Slow: ";
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Raw>(host.port));
    ASSERT_TRUE(slow.back()->connected()) << i;
    slow.back()->send(start);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    // A tick is 100 ms, so each slow client gets one more byte about once a second.
    for (int tick = 0; !done; ++tick) {
      if (tick % 10 == 0) {
        for (auto& client : slow) client->send("a");  // fails once the host has closed it
      }
      ::Sleep(100);
    }
  });

  const auto begin = std::chrono::steady_clock::now();
  auto client = host.client();
  // The 30 s timeout replaces the 20 s set by `client()`, so a slow answer can be measured before
  // the client gives up.
  client.set_read_timeout(30, 0);
  auto answer = client.Get("/index.html");
  const auto waited = std::chrono::steady_clock::now() - begin;
  // The trickle thread is stopped and joined before any ASSERT can return. Returning while the
  // thread is still joinable would end the process.
  done = true;
  trickle.join();
  ASSERT_TRUE(answer) << "the page's request was not served within 30 s";
  EXPECT_EQ(answer->status, 200);
  // Generous: the bound is a few seconds; this only tells a bounded wait from a stall.
  EXPECT_LT(waited, std::chrono::seconds(20));
}

// event.listen is answered before any stream is open, and that answer must still arrive as the
// first record once the page starts listening.
TEST(BrowserHost, AnswersEveryCallInOrderOnTheEventStream) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  // Calls made before the page listens are kept for it.
  EXPECT_EQ(host.post(R"({"id":1,"cmd":"event.listen","args":{"event":"install_progress"}})"), 204);
  Stream stream(host);
  // install_launcher is answered from its worker thread, so its answer may come after those
  // of later calls: the next call waits for it.
  EXPECT_EQ(host.post(R"({"id":2,"cmd":"install_launcher","args":{"opts":{"desktopShortcut":true}}})"), 204);
  // take(2) waits for the answers to ids 1 and 2, so the answer from install_launcher's worker
  // thread cannot come after the later calls.
  ASSERT_EQ(stream.take(2).size(), 2u);
  // The four calls are a disallowed window operation, a command name in the wrong letter case, a
  // body that is not JSON and an allowed window operation. Each is answered in order.
  for (const char* message : {R"({"id":3,"cmd":"window.toggle_maximize"})", R"({"id":4,"cmd":"Default_Install_Dir"})",
                              "not json", R"({"id":5,"cmd":"window.minimize"})"}) {
    EXPECT_EQ(host.post(message), 204);
  }
  const auto records = stream.take(6);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0]["id"], 1);
  // install_launcher given only desktopShortcut fails its argument check. rfind(prefix, 0) == 0
  // tests that the error starts with the given text.
  EXPECT_EQ(records[1]["error"].get<std::string>().rfind("invalid args `opts` for command `install_launcher`: ", 0),
            0u);
  EXPECT_EQ(records[2]["error"], "operation window.toggle_maximize is not allowed");
  EXPECT_EQ(records[3]["error"], "Command Default_Install_Dir not found");
  // A body that cannot be parsed has no id to echo, so its answer carries a null id.
  EXPECT_TRUE(records[4]["id"].is_null());
  EXPECT_EQ(records[5]["id"], 5);
  EXPECT_TRUE(records[5]["ok"].get<bool>());
  EXPECT_TRUE(host.log_shows("window.minimize")) << "window operations are logged";
}

TEST(BrowserHost, AWholeInstallationArrivesAsSixEventsThenItsAnswer) {
  // The user's folders and the product's keys for this test only.
  test::TempDir home;
  ::CreateDirectoryW((home / L"Local").c_str(), nullptr);
  ::CreateDirectoryW((home / L"Roaming").c_str(), nullptr);
  test::EnvOverride user_profile{L"USERPROFILE", home.path()};
  test::EnvOverride local{L"LOCALAPPDATA", home / L"Local"};
  test::EnvOverride roaming{L"APPDATA", home / L"Roaming"};
  test::KeyBackup app_key{product::kVendorKey};
  test::KeyBackup uninstall_key{product::kUninstallKey};
  test::KeyBackup scheme_key{product::kProtocolKey};

  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  // The target has Cyrillic letters, an ampersand and a space; it must come through JSON and the
  // installation unchanged.
  const std::string target = test::narrow(home / L"Игры & моды\\Kestrune");
  Json install = {{"id", 2}, {"cmd", "install_launcher"}};
  install["args"]["opts"] = {
      {"targetDir", target}, {"desktopShortcut", false}, {"startMenuShortcut", false}, {"launchAfter", true}};
  EXPECT_EQ(host.post(R"({"id":1,"cmd":"event.listen","args":{"event":"install_progress"}})"), 204);
  EXPECT_EQ(host.post(dump_json(install)), 204);

  // The 8 records are the listen answer, six progress events and the installation's answer.
  const auto records = stream.take(8);
  ASSERT_EQ(records.size(), 8u) << (records.empty() ? "" : dump_json(records.back()));
  EXPECT_EQ(records[0]["id"], 1);
  const std::pair<const char*, int> phases[] = {
      {"Подготовка", 5},        {"Копирование Kestrune", 25},  {"Установка деинсталлера", 40},
      {"Создание ярлыков", 55}, {"Регистрация в системе", 80}, {"Завершение", 100}};
  for (std::size_t i = 0; i < 6; ++i) {
    // Comparing the dumped text makes the key set, the value types and the order of the fields all
    // count.
    EXPECT_EQ(dump_json(records[i + 1]),
              dump_json(Json{{"event", "install_progress"},
                             {"payload", {{"phase", phases[i].first}, {"pct", phases[i].second}}}}));
  }
  // The answer echoes launchAfter and gives the launcher as the target folder, a backslash and the
  // launcher's file name.
  Json expected = {{"id", 2}, {"ok", true}};
  expected["value"] = {{"installDir", target},
                       {"launcherExe", target + "\\" + test::narrow(product::kLauncherExe)},
                       {"launchAfter", true}};
  EXPECT_EQ(dump_json(records[7]), dump_json(expected));
  EXPECT_TRUE(test::exists(home / L"Игры & моды\\Kestrune\\" + product::kLauncherExe));
  EXPECT_TRUE(test::exists(home / L"Игры & моды\\Kestrune\\" + product::kUninstallerExe));
}

TEST(BrowserHost, ClosingTheWindowAnswersThenEndsWithZero) {
  Host host;
  ASSERT_NE(host.port, 0) << host.first_line();
  Stream stream(host);
  // The answer to set_focus shows that the page is listening, so the answer to the later close
  // cannot be lost before the stream is open.
  EXPECT_EQ(host.post(R"({"id":6,"cmd":"window.set_focus"})"), 204);
  ASSERT_EQ(stream.take(1).size(), 1u) << "the page is listening";
  EXPECT_EQ(host.post(R"({"id":7,"cmd":"window.close"})"), 204);
  const auto records = stream.take(2);
  ASSERT_EQ(records.size(), 2u);
  // The close is answered with a null value before the program ends.
  EXPECT_EQ(dump_json(records[1]), R"({"id":7,"ok":true,"value":null})");
  // The program must exit with 0 on its own; the 99 from `end()` would mean it had to be
  // terminated.
  EXPECT_EQ(host.wait_for_exit(20000), std::optional<DWORD>(0));
  EXPECT_NE(host.log().find("window.close"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
