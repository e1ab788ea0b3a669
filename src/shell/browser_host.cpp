// httplib brings in Winsock, which must come before <windows.h>. Its listen backlog of 5 makes
// the system drop further connection attempts, which then wait a second or more to retry:
// a few clients that connect at once would delay the page's own requests.
#define CPPHTTPLIB_LISTEN_BACKLOG 64
#include <httplib.h>

#include "shell/browser_host.hpp"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/assets.hpp"
#include "shell/bridge_host.hpp"
#include "shell/dispatcher.hpp"
#include "shell/folder_dialog.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

// window.chrome.webview over HTTP, as the WebView2 runtime provides it natively: posted
// messages go out one after another (so they arrive in order), and every message of the
// event stream is dispatched as a `message` event whose `data` is the parsed JSON.
constexpr std::string_view kBridgeScript = R"(<script>(() => {
  const key = encodeURIComponent(new URLSearchParams(location.search).get('key') ?? '');
  const target = new EventTarget();
  let queue = Promise.resolve();
  const webview = {
    postMessage(message) {
      const body = JSON.stringify(message);
      queue = queue.then(() => fetch('/ipc?key=' + key, { method: 'POST', body })).catch(() => {});
    },
    addEventListener: (type, listener, options) => target.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) => target.removeEventListener(type, listener, options),
  };
  new EventSource('/events?key=' + key).onmessage = (event) => {
    let data;
    try { data = JSON.parse(event.data); } catch { return; }
    target.dispatchEvent(new MessageEvent('message', { data }));
  };
  window.chrome = Object.assign(window.chrome ?? {}, { webview });
})();</script>)";

constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr auto kCloseGrace = std::chrono::seconds(2);

// What one request may take of the host. The page's own requests are far below each bound.
// Every connection holds a worker while its request arrives, so a request has a deadline as a
// whole (a per-read timeout is reset by each byte a slow client trickles), and there are
// workers enough that a few such clients leave room for the page.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;  // the request line and every header line
constexpr std::size_t kMaxHeadLines = 64;
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
constexpr auto kRequestDeadline = std::chrono::seconds(5);
constexpr std::size_t kWorkers = 32;

// Reads one connection for httplib, one request at a time, within the bounds above. A head
// over its bounds, or a request not whole by its deadline, fails the read: httplib then
// answers 400 and closes the connection. Writing goes through httplib's own socket stream.
class BoundedConnection {
 public:
  BoundedConnection(socket_t socket, time_t write_timeout_sec, time_t write_timeout_usec)
      : socket_(socket), out_(socket, 0, 0, write_timeout_sec, write_timeout_usec) {}

  class Request final : public httplib::Stream {
   public:
    explicit Request(BoundedConnection& connection)
        : connection_(connection), deadline_(std::chrono::steady_clock::now() + kRequestDeadline) {}

    bool is_readable() const override { return connection_.buffered() > 0 || wait() > 0; }
    bool is_writable() const override { return connection_.out_.is_writable(); }
    // Any failure ends the connection: what follows a broken request cannot be told apart
    // from the next one.
    ssize_t read(char* ptr, std::size_t size) override {
      if (connection_.buffered() == 0) {
        const int got =
            wait() > 0 ? ::recv(connection_.socket_, connection_.buffer_, sizeof(connection_.buffer_), 0) : -1;
        if (got <= 0) {
          connection_.broken_ = true;
          return got;
        }
        connection_.begin_ = 0;
        connection_.end_ = static_cast<std::size_t>(got);
      }
      const std::size_t n = (std::min)(size, connection_.buffered());
      std::memcpy(ptr, connection_.buffer_ + connection_.begin_, n);
      connection_.begin_ += n;
      if (!count_head(ptr, n)) {
        connection_.broken_ = true;
        return -1;
      }
      return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, std::size_t size) override { return connection_.out_.write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
      connection_.out_.get_remote_ip_and_port(ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
      connection_.out_.get_local_ip_and_port(ip, port);
    }
    socket_t socket() const override { return connection_.socket_; }

   private:
    // Waits for more bytes until the deadline: >0 when there are some.
    ssize_t wait() const {
      using namespace std::chrono;
      const auto left = duration_cast<microseconds>(deadline_ - steady_clock::now()).count();
      if (left <= 0) return 0;
      return httplib::detail::select_read(connection_.socket_, static_cast<time_t>(left / 1000000),
                                          static_cast<time_t>(left % 1000000));
    }
    // Follows the head up to its empty line; false once it is over its bounds.
    bool count_head(const char* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n && !head_done_; ++i) {
        ++head_bytes_;
        if (bytes[i] == '\n') {
          ++head_lines_;
          head_done_ = line_bytes_ == 1 && previous_ == '\r';  // "\r\n" alone ends the head
          line_bytes_ = 0;
        } else {
          ++line_bytes_;
        }
        previous_ = bytes[i];
        // The request line, the headers and the empty line.
        if (head_bytes_ > kMaxHeadBytes || head_lines_ > kMaxHeadLines + 2) return false;
      }
      return true;
    }

    BoundedConnection& connection_;
    const std::chrono::steady_clock::time_point deadline_;
    std::size_t head_bytes_ = 0, head_lines_ = 0, line_bytes_ = 0;
    char previous_ = 0;
    bool head_done_ = false;
  };

  std::size_t buffered() const { return end_ - begin_; }
  bool broken() const { return broken_; }

 private:
  socket_t socket_;
  httplib::detail::SocketStream out_;
  // Kept across the requests of the connection: bytes past one request belong to the next.
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;
  bool broken_ = false;
};

class BoundedServer final : public httplib::Server {
 public:
  BoundedServer() {
    new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    set_payload_max_length(kMaxBodyBytes);
  }

 private:
  // httplib's own loop over a connection's requests, with each request read through the
  // bounded stream; a request already buffered is served without waiting for more bytes, and
  // a request that could not be read (httplib has answered 400) ends the connection.
  bool process_and_close_socket(socket_t socket) override {
    BoundedConnection connection(socket, write_timeout_sec_, write_timeout_usec_);
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      if (!connection.buffered() && !httplib::detail::keep_alive(socket, keep_alive_timeout_sec_)) break;
      BoundedConnection::Request request(connection);
      bool closed = false;
      ok = process_request(request, left == 1, closed, nullptr);
      if (!ok || closed || connection.broken()) break;
    }
    httplib::detail::shutdown_socket(socket);
    httplib::detail::close_socket(socket);
    return ok;
  }
};

bool same_text(std::string_view a, std::string_view b) noexcept {
  // Constant time for equal lengths: the key must not leak through timing.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The native-to-page messages, in order, for the one event stream that is connected. A new
// stream (a reloaded page) takes over from the old one; a message leaves the queue only once
// it has been written to a stream.
class EventStream final : public Outbox {
 public:
  void post(std::string message) noexcept override {
    try {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      queue_.push_back(std::move(message));
    } catch (...) {
      return;
    }
    changed_.notify_all();
  }

  // Serves one connection until it breaks, a newer one takes over or the host closes.
  void serve(httplib::Response& response) {
    std::uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      generation = ++generation_;
    }
    changed_.notify_all();
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, generation](std::size_t, httplib::DataSink& sink) { return pump(generation, sink); });
  }

  // Waits a little for the queued messages (the answer to window.close) to reach the page,
  // which may be reconnecting just then, and ends every stream.
  void close() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kCloseGrace, [this] { return queue_.empty(); });
    closed_ = true;
    changed_.notify_all();
  }

 private:
  bool pump(std::uint64_t generation, httplib::DataSink& sink) {
    std::unique_lock lock(mutex_);
    const bool woke =
        changed_.wait_for(lock, kKeepAlive, [&] { return closed_ || generation_ != generation || !queue_.empty(); });
    if (closed_ || generation_ != generation) {
      // A clean end of the stream; the page's EventSource would otherwise report an error.
      lock.unlock();
      sink.done();
      return true;
    }
    if (!woke) {
      lock.unlock();
      return sink.write(": keep-alive\n\n", 14);
    }
    const std::string record = "data: " + queue_.front() + "\n\n";
    lock.unlock();
    if (!sink.write(record.data(), record.size())) return false;
    lock.lock();
    // Still ours: nobody else pops while this stream is the current one.
    if (generation_ == generation && !queue_.empty()) queue_.pop_front();
    changed_.notify_all();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::uint64_t generation_ = 0;
  bool closed_ = false;
};

// Window operations have no window to act on here: they are logged. The folder dialog is
// the real one.
class BrowserShell final : public ShellOps {
 public:
  explicit BrowserShell(std::FILE* log) : log_(log) {}
  Status minimize() override { return note("window.minimize"); }
  Status close() override {
    (void)note("window.close");
    ::PostQuitMessage(0);
    return {};
  }
  Status start_dragging() override { return note("window.start_dragging"); }
  Status set_focus() override { return note("window.set_focus"); }
  Result<std::optional<std::string>> open_dialog(bool directory) override {
    (void)note(directory ? "dialog.open (folder)" : "dialog.open (file)");
    return show_open_dialog(nullptr, directory);
  }

 private:
  Status note(const char* what) {
    std::fprintf(log_, "kestrune-setup-browser: %s\n", what);
    std::fflush(log_);
    return {};
  }
  std::FILE* log_;
};

void serve_asset(const httplib::Request& request, httplib::Response& response) {
  auto asset = load_asset(request.path);
  if (!asset) {
    response.status = 404;
    response.set_content("not found", "text/plain; charset=utf-8");
    return;
  }
  if (request.path == "/index.html") asset->body = inject_bridge_script(asset->body);
  response.set_header("Cache-Control", "no-store");
  response.set_content(std::move(asset->body), asset->content_type.c_str());
}

}  // namespace

std::string inject_bridge_script(std::string_view html) {
  std::string out(html);
  std::size_t at = 0;
  // After the opening <head ...> tag (any letter case), or at the very start without one.
  for (std::size_t i = 0; i + 5 <= out.size(); ++i) {
    if (out[i] == '<' && (out[i + 1] | 0x20) == 'h' && (out[i + 2] | 0x20) == 'e' && (out[i + 3] | 0x20) == 'a' &&
        (out[i + 4] | 0x20) == 'd' && (i + 5 == out.size() || out[i + 5] == '>' || out[i + 5] == ' ')) {
      const std::size_t end = out.find('>', i);
      if (end != std::string::npos) at = end + 1;
      break;
    }
  }
  out.insert(at, kBridgeScript);
  return out;
}

Result<std::string> make_page_key() {
  unsigned char bytes[32];
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return fail("no random numbers for the page key");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += kDigits[byte >> 4];
    key += kDigits[byte & 15];
  }
  return key;
}

Status run_browser_host(const ShellConfig& config, CommandBodies& commands, std::FILE* out, std::FILE* log) {
  win::ComApartment apartment;  // for the folder dialog, on this (the UI) thread
  auto dispatcher = UiDispatcher::create();
  if (!dispatcher) return fail(std::move(dispatcher).error());
  auto key = make_page_key();
  if (!key) return fail(std::move(key).error());

  EventStream events;
  BrowserShell shell(log);
  BridgeHost bridge(commands, shell, events, **dispatcher);

  BoundedServer server;
  std::string host, origin;  // known once the port is
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    // Exactly one Host, as HTTP/1.1 requires, and at most one Origin: with two, the check
    // below would see one of them and something else might act on the other.
    if (request.get_header_value_count("Host") != 1 || request.get_header_value_count("Origin") > 1) {
      response.status = 400;
      response.set_content("bad request", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool own_host = request.get_header_value("Host") == host;
    const bool own_origin = !request.has_header("Origin") || request.get_header_value("Origin") == origin;
    const bool needs_key = request.path == "/events" || request.path == "/ipc";
    const bool keyed = !needs_key || same_text(request.get_param_value("key"), *key);
    if (own_host && own_origin && keyed) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content("forbidden", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/events", [&](const httplib::Request&, httplib::Response& response) { events.serve(response); });
  server.Post("/ipc", [&](const httplib::Request& request, httplib::Response& response) {
    bridge.receive(request.body);
    response.status = 204;
  });
  server.Get(R"(/.*)", serve_asset);

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return fail("cannot listen on 127.0.0.1");
  host = "127.0.0.1:" + std::to_string(port);
  origin = "http://" + host;
  std::thread listener([&server] { server.listen_after_bind(); });

  const std::string start_page = win::to_utf8(config.start_page);
  std::fprintf(out, "%s%s?key=%s\n", origin.c_str(), start_page.c_str(), key->c_str());
  std::fflush(out);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  bridge.stop_worker();
  (*dispatcher)->shut_down();
  events.close();
  server.stop();
  listener.join();
  return {};
}

}  // namespace kestrune
