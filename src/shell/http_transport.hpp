#pragma once
// The browser host's HTTP transport: cpp-httplib's server, with each connection read through
// a stream of our own that holds every request to the bounds below. httplib's own timeouts
// are per read, and it bounds only a body that states its length.

// httplib brings in Winsock, which must come before <windows.h>. Its listen backlog of 5 makes
// the system drop further connection attempts, which then wait a second or more to retry:
// a few clients that connect at once would delay the page's own requests.
#define CPPHTTPLIB_LISTEN_BACKLOG 64
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace kestrune {

// What one request may take of the host. The page's own requests are far below each bound.
// Every connection holds a worker while its request arrives, so a request has a deadline as a
// whole (a per-read timeout is reset by each byte a slow client trickles), and there are
// workers enough that a few such clients leave room for the page.
namespace http_limits {
inline constexpr std::size_t kHeadBytes = 16 * 1024;  // the request line and every header line
inline constexpr std::size_t kHeaders = 64;
// A body's stated length, and the bytes that arrive after the head: a chunked body's framing
// counts, as does a body without a length, which runs until the client stops sending.
inline constexpr std::size_t kBodyBytes = 1024 * 1024;
inline constexpr auto kRequestDeadline = std::chrono::seconds(5);
inline constexpr std::size_t kWorkers = 32;
}  // namespace http_limits

// Serves like httplib::Server, one request of a connection at a time, within http_limits:
// - a head over its bounds, or a request not whole by its deadline: 400;
// - a body over its bound, stated or as it arrives: 413;
// - a body whose length could be read two ways (two Content-Length headers, one that is not a
//   number, Content-Length beside Transfer-Encoding, a transfer coding other than chunked):
//   400, before any of it is read.
// Each of these ends the connection: what follows a broken request cannot be told apart from
// the next one.
class BoundedServer final : public httplib::Server {
 public:
  BoundedServer();

  // The host's own check of each request. It runs after the transport's, which it cannot
  // replace: this hides httplib's setter of the same name.
  void set_pre_routing_handler(HandlerWithResponse handler);

 private:
  bool process_and_close_socket(socket_t socket) override;

  HandlerWithResponse host_check_;
};

}  // namespace kestrune
