#pragma once
// A crowd on a loopback port, on a thread of its own: `silent` connections
// that never send a byte and `slow` ones that send one byte a second of a
// head that never ends, each opened again as soon as the server closes it.
// The control server's tests and its benchmark put it against the server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace pelorin::testing {

// A connection to the IPv4 loopback port; -1 when refused.
inline int openLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

class LoopbackCrowd {
 public:
  LoopbackCrowd(std::uint16_t port, int silent, int slow)
      : port_(port), thread_([this, silent, slow] { run(silent, slow); }) {}
  ~LoopbackCrowd() { stop(); }
  LoopbackCrowd(const LoopbackCrowd&) = delete;
  LoopbackCrowd& operator=(const LoopbackCrowd&) = delete;

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Connections the server has closed so far (each was opened again).
  int closedByServer() const { return closed_.load(); }

 private:
  int open() const { return openLoopback(port_); }
  // Opens what is missing and what the server has closed.
  void keepOpen(std::vector<int>& fds) {
    for (int& fd : fds) {
      if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) continue;  // still open
        ::close(fd);
        ++closed_;
      }
      fd = open();
    }
  }
  void run(int silent, int slow) {
    std::vector<int> idle(static_cast<std::size_t>(silent), -1), trickle(static_cast<std::size_t>(slow), -1);
    auto nextByte = std::chrono::steady_clock::now();
    while (!stop_) {
      keepOpen(idle);
      keepOpen(trickle);
      if (std::chrono::steady_clock::now() >= nextByte) {
        for (const int fd : trickle)
          if (fd >= 0) ::send(fd, "a", 1, MSG_NOSIGNAL);
        nextByte += std::chrono::seconds(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const int fd : idle) ::close(fd);
    for (const int fd : trickle) ::close(fd);
  }

  std::uint16_t port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace pelorin::testing
