/*
 * Runs a loopback HTTP server for tests. The constructor binds a free port and starts an accept
 * thread, which gives each connection its own worker thread. A worker reads one request, records
 * it, wakes any waiters, passes the request to the handler with a Connection, and closes the
 * socket once the handler returns. One mutex and condition variable guard the request log, the
 * open descriptors, the worker list and the stopping flag. The same variable wakes waiters both on
 * new requests and on stop.
 */
#include "fake_service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace inkforge::ai::testing {
namespace {

// Comparison is ASCII case-insensitive; lengths are checked first so std::equal never reads past
// the end of b.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads one request; false when the peer closed early or sent garbage.
bool read_request(int fd, ReceivedRequest& out) {
  std::string data;
  char buffer[65536];
  std::size_t head_end;
  // Receiving continues until the blank line that ends the head; any extra bytes already read
  // belong to the body.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  std::size_t s1 = request_line.find(' ');
  // For "POST /v1/chat HTTP/1.1", s1 is 4 and s2 is 13, giving method "POST" and target
  // "/v1/chat"; the protocol version is ignored.
  std::size_t s2 = request_line.find(' ', s1 + 1);
  if (s1 == std::string::npos || s2 == std::string::npos) return false;
  out.method = request_line.substr(0, s1);
  out.target = request_line.substr(s1 + 1, s2 - s1 - 1);
  // Header lines start after the request line's CRLF; if there is no CRLF, the head is only the
  // request line and the loop is skipped.
  std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    std::size_t colon = line.find(':');
    // Lines without a colon are dropped; leading spaces and tabs are trimmed from the value, but
    // trailing ones are kept.
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      std::size_t first = value.find_first_not_of(" \t");
      value = first == std::string::npos ? "" : value.substr(first);
      out.headers.emplace_back(line.substr(0, colon), value);
    }
    at = end + 2;
  }
  std::size_t length = 0;
  std::string declared = out.header("Content-Length");
  // Without Content-Length the body is whatever arrived with the head; bytes beyond the declared
  // length are kept as well.
  if (!declared.empty()) length = std::stoul(declared);
  std::string body = data.substr(head_end + 4);
  while (body.size() < length) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  out.body = std::move(body);
  return true;
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return {};
}

bool ReceivedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return same_name(h.first, name); });
}

std::string http_reply(int status, std::string_view body, std::string_view content_type,
                       std::string_view extra_headers) {
  // Every reply uses the fixed reason phrase "Status" whatever the code; extra_headers is inserted
  // verbatim, so each of its lines must end in CRLF.
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  reply += "Content-Type: " + std::string(content_type) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += extra_headers;
  reply += "Connection: close\r\n\r\n";
  reply += body;
  return reply;
}

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; after a
    // partial send, the loop sends the rest.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Connection::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(service_.mutex_);
  // The predicate is true only once stopping_ is set, so this returns true only when the full
  // duration passed without a stop.
  return !service_.changed_.wait_for(lock, duration, [&] { return service_.stopping_; });
}

void Connection::stall() {
  std::unique_lock lock(service_.mutex_);
  service_.changed_.wait(lock, [&] { return service_.stopping_; });
}

FakeService::FakeService(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port, which getsockname reads back so url() can name it.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error(std::string("bind/listen failed: ") + std::strerror(errno));
  }
  socklen_t size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts last, after port_ is set, so url() is valid as soon as the constructor
  // returns.
  acceptor_ = std::thread(&FakeService::accept_loop, this);
}

FakeService::~FakeService() { stop(); }

std::string FakeService::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeService::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeService::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listening socket was shut down
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex_);
    // A connection accepted while stop() runs is closed at once, so no worker starts after stop()
    // has taken the worker list.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back(&FakeService::serve, this, fd);
  }
}

void FakeService::serve(int fd) {
  ReceivedRequest request;
  if (read_request(fd, request)) {
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so wait_for_requests can return while the
      // handler is still replying.
      requests_.push_back(request);
    }
    changed_.notify_all();
    Connection connection(*this, fd);
    handler_(request, connection);
  }
  std::lock_guard lock(mutex_);
  // Closed here, or by stop() which owns the descriptor once stopping.
  if (!stopping_) {
    // The descriptor leaves open_fds_ before it is closed, so stop() never shuts down a number the
    // system may reuse.
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::close(fd);
  }
}

void FakeService::stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // A second call, including the destructor's call after an explicit stop, returns at once.
    if (stopping_) return;
    stopping_ = true;
    // Shutting down open connections unblocks workers waiting in recv or send; the descriptors
    // stay open until those workers finish.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The acceptor is joined before the listening socket is closed, so accept4 never runs on a
  // closed or reused descriptor.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  // Each descriptor still listed belongs to a worker that saw stopping_ and left it open.
  for (int fd : open_fds_) ::close(fd);
  open_fds_.clear();
}

}  // namespace inkforge::ai::testing
