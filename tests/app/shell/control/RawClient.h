#pragma once
// A blocking loopback client on a thread of its own, while the test's main
// thread keeps the server's event loop turning. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../../platform/support/SpinEventLoop.h"

namespace pelorin::testing {

using pelorin::test::spinUntil;

// Runs `work` on a thread while the event loop turns, until it ends (every
// socket wait of the client is bounded).
inline void whileServing(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread client([&] {
    work();
    done = true;
  });
  spinUntil([&] { return done.load(); });
  client.join();
}

// A connected socket to the loopback port (IPv6 when asked), with a 30 s
// receive deadline; -1 when the connection fails.
inline int connectTo(std::uint16_t port, bool ipv6 = false) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  int rc;
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline void sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Everything until the server closes (or the deadline passes).
inline std::string receiveAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Waits until everything sent has been taken in by the server's side, and
// a moment more for the server to read it, so that what is sent next comes
// in segments of its own.
inline void waitUntilTaken(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int queued = 1;
  while (std::chrono::steady_clock::now() < deadline && ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
    std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Lets this process hold at least `count` descriptors when the hard limit allows.
inline void raiseDescriptorLimit(rlim_t count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count) return;
  limit.rlim_cur = std::min(count, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Reads every socket until its server closes it, all at once; at most 20 s.
inline void receiveAllAtOnce(const std::vector<int>& fds, std::vector<std::string>& answers) {
  std::vector<bool> open(fds.size(), true);
  std::size_t left = fds.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> polled;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!open[i]) continue;
      polled.push_back({fds[i], POLLIN, 0});
      which.push_back(i);
    }
    if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      char buffer[4096];
      const auto n = ::recv(polled[k].fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        answers[which[k]].append(buffer, static_cast<std::size_t>(n));
      } else {
        open[which[k]] = false;
        --left;
      }
    }
  }
}

// One request, the whole answer.
inline std::string roundTrip(std::uint16_t port, const std::string& request, bool ipv6 = false) {
  std::string answer;
  whileServing([&] {
    const int fd = connectTo(port, ipv6);
    if (fd < 0) return;
    sendAll(fd, request);
    answer = receiveAll(fd);
    ::close(fd);
  });
  return answer;
}

}  // namespace pelorin::testing
