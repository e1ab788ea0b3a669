#include "shell/http_transport.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace kestrune {
namespace {

using namespace http_limits;

// Reads one connection for httplib, one request at a time, within the bounds. A head over its
// bounds, a body that arrives past its bound, or a request not whole by its deadline fails
// the read: httplib then answers and the connection ends. Writing goes through httplib's own
// socket stream.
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
      if (!count(ptr, n)) {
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

    // The request cannot be read on: nothing more of this connection is.
    void refuse() noexcept { connection_.broken_ = true; }
    bool body_over_bound() const noexcept { return body_bytes_ > kBodyBytes; }

   private:
    // Waits for more bytes until the deadline: >0 when there are some.
    ssize_t wait() const {
      using namespace std::chrono;
      const auto left = duration_cast<microseconds>(deadline_ - steady_clock::now()).count();
      if (left <= 0) return 0;
      return httplib::detail::select_read(connection_.socket_, static_cast<time_t>(left / 1000000),
                                          static_cast<time_t>(left % 1000000));
    }
    // Follows the head up to its empty line, then counts what comes after it; false once
    // either is over its bounds.
    bool count(const char* bytes, std::size_t n) {
      std::size_t i = 0;
      for (; i < n && !head_done_; ++i) {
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
        if (head_bytes_ > kHeadBytes || head_lines_ > kHeaders + 2) return false;
      }
      body_bytes_ += n - i;
      return !body_over_bound();
    }

    BoundedConnection& connection_;
    const std::chrono::steady_clock::time_point deadline_;
    std::size_t head_bytes_ = 0, head_lines_ = 0, line_bytes_ = 0, body_bytes_ = 0;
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

// The request that this worker thread is reading: httplib's handlers see the parsed request
// only, not the stream it came from.
thread_local BoundedConnection::Request* t_reading = nullptr;

bool is_number(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the body's length can be read only one way: at most one Content-Length, a number,
// or else at most one Transfer-Encoding, which is chunked (the one coding httplib decodes).
bool has_one_body_length(const httplib::Request& request) {
  const std::size_t lengths = request.get_header_value_count("Content-Length");
  const std::size_t codings = request.get_header_value_count("Transfer-Encoding");
  if (lengths > 1 || codings > 1 || (lengths == 1 && codings == 1)) return false;
  if (lengths == 1) return is_number(request.get_header_value("Content-Length"));
  if (codings == 1) return httplib::detail::is_chunked_transfer_encoding(request.headers);
  return true;
}

}  // namespace

BoundedServer::BoundedServer() {
  new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  set_payload_max_length(kBodyBytes);
  httplib::Server::set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!has_one_body_length(request)) {
      if (t_reading != nullptr) t_reading->refuse();
      response.status = 400;
      response.set_content("bad request", "text/plain; charset=utf-8");
      return HandlerResponse::Handled;
    }
    return host_check_ ? host_check_(request, response) : HandlerResponse::Unhandled;
  });
  // httplib answers 400 to any body it could not read; one that came past its bound is 413,
  // as one that states too great a length is.
  set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    if (t_reading != nullptr && t_reading->body_over_bound()) response.status = 413;
    return HandlerResponse::Unhandled;
  }));
}

void BoundedServer::set_pre_routing_handler(HandlerWithResponse handler) { host_check_ = std::move(handler); }

// httplib's own loop over a connection's requests, with each request read through the bounded
// stream; a request already buffered is served without waiting for more bytes, and a request
// that could not be read (httplib has answered it) ends the connection.
bool BoundedServer::process_and_close_socket(socket_t socket) {
  BoundedConnection connection(socket, write_timeout_sec_, write_timeout_usec_);
  bool ok = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!connection.buffered() && !httplib::detail::keep_alive(socket, keep_alive_timeout_sec_)) break;
    BoundedConnection::Request request(connection);
    t_reading = &request;
    bool closed = false;
    ok = process_request(request, left == 1, closed, nullptr);
    t_reading = nullptr;
    if (!ok || closed || connection.broken()) break;
  }
  httplib::detail::shutdown_socket(socket);
  httplib::detail::close_socket(socket);
  return ok;
}

}  // namespace kestrune
