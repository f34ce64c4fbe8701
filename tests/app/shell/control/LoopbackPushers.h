#pragma once
// Clients on a loopback port that send a request and then never stop
// sending: 1 MB writes from two threads per connection, as fast as the
// server takes them, until the server closes the connection; then they
// connect again. The control server's tests and its benchmark put them beside the
// server to see that they hold neither its thread nor its connections.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackCrowd.h"

namespace pelorin::testing {

class LoopbackPushers {
 public:
  LoopbackPushers(std::uint16_t port, int count, std::string request) : port_(port), request_(std::move(request)) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
  }
  ~LoopbackPushers() { stop(); }
  LoopbackPushers(const LoopbackPushers&) = delete;
  LoopbackPushers& operator=(const LoopbackPushers&) = delete;

  void stop() {
    stop_ = true;
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  // Connections the server has closed so far (each was opened again).
  int closedByServer() const { return closed_.load(); }
  // Connections open now whose request has gone out.
  int pushing() const { return pushing_.load(); }
  // The longest a connection lasted from its request to the server's close
  // (or to the stop, for one the server never closed).
  double longestSeconds() const {
    const std::lock_guard lock(mutex_);
    return longest_;
  }

 private:
  int open() const {
    const int fd = openLoopback(port_);
    // A send never blocks for long, so a stop is seen.
    timeval timeout{0, 200'000};
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
  }
  void run() {
    const std::string chunk(1 << 20, 'x');
    while (!stop_) {
      const int fd = open();
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      ::send(fd, request_.data(), request_.size(), MSG_NOSIGNAL);
      const auto opened = std::chrono::steady_clock::now();
      ++pushing_;
      // Two threads send on the connection, so that it never runs dry while
      // one of them waits for the processor.
      std::atomic<bool> closedByServer{false};
      auto push = [&] {
        while (!stop_ && !closedByServer) {
          const auto n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
          if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closedByServer = true;
        }
      };
      std::thread second(push);
      push();
      second.join();
      // A connection still open at the stop counts as long as it lasted.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
      {
        const std::lock_guard lock(mutex_);
        longest_ = std::max(longest_, seconds);
      }
      if (closedByServer) ++closed_;
      --pushing_;
      ::close(fd);
    }
  }

  const std::uint16_t port_;
  const std::string request_;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::atomic<int> pushing_{0};
  mutable std::mutex mutex_;
  double longest_ = 0;
  std::vector<std::thread> threads_;  // last: start once the rest exists
};

}  // namespace pelorin::testing
