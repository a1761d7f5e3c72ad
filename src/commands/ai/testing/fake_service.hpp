#pragma once

// A scriptable stand-in for an OpenAI-compatible service, listening on 127.0.0.1. Each request
// is read whole (head and Content-Length body) and handed to the handler, which writes the raw
// reply bytes it wants (or stalls); the connection closes when the handler returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace inkforge::ai::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  // In arrival order, names as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header of that name (ASCII case-insensitive), or "" .
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class FakeService;

// One accepted connection, as the handler sees it.
class Connection {
 public:
  Connection(FakeService& service, int fd) : service_(service), fd_(fd) {}
  // Writes all bytes; false once the peer is gone or the service stops.
  bool send(std::string_view bytes);
  // Waits until `duration` passed (true) or the service stops (false).
  bool pause(std::chrono::milliseconds duration);
  // Waits until the service stops.
  void stall();

 private:
  FakeService& service_;
  int fd_;
};

using Handler = std::function<void(const ReceivedRequest&, Connection&)>;

// A complete reply with Content-Length and "Connection: close".
std::string http_reply(int status, std::string_view body,
                       std::string_view content_type = "application/json",
                       std::string_view extra_headers = "");

class FakeService {
 public:
  explicit FakeService(Handler handler);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path = "/v1") const;

  std::vector<ReceivedRequest> requests() const;
  // Waits until at least `count` requests have arrived.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Closes every connection and ends all handlers; also done by the destructor.
  void stop();

 private:
  friend class Connection;
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<ReceivedRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
};

}  // namespace inkforge::ai::testing
