// The transport first: it brings in Winsock, which must come before <windows.h>.
#include "shell/http_transport.hpp"

#include "shell/browser_host.hpp"

#include <bcrypt.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/assets.hpp"
#include "shell/call_runner.hpp"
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
  CallRunner calls(commands, shell, events, **dispatcher);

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
    calls.receive(request.body);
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

  calls.stop_worker();
  (*dispatcher)->shut_down();
  events.close();
  server.stop();
  listener.join();
  return {};
}

}  // namespace kestrune
