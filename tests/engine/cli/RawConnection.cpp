/*
 * Drives one loopback socket under the test's control, waiting with poll before each transfer so
 * that no call hangs on a stalled peer. The object owns the descriptor and closes it once. When
 * connecting failed the descriptor is -1, which poll ignores, so the calls time out instead of
 * failing at once.
 */
#include "RawConnection.h"

#include "HttpExchange.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrum::testing {

RawConnection::RawConnection(std::uint16_t port) : fd_(connect_to(port, 10000)) {}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    pollfd ready{fd_, POLLOUT, 0};
    if (poll(&ready, 1, 5000) <= 0) return false;
    // Room in the socket buffer may be less than what is left; MSG_DONTWAIT takes what fits and
    // returns, where a blocking send could wait for the rest.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawConnection::read_until_closed(std::chrono::milliseconds patience) {
  std::string received;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    // The patience starts again after each piece received, so a peer that keeps sending can hold
    // this longer than `patience` in total.
    if (poll(&ready, 1, static_cast<int>(patience.count())) <= 0) return received;
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return received;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

bool RawConnection::closed_within(std::chrono::milliseconds patience) {
  // One fixed deadline covers the whole wait, however often data arrives. Bytes read on the way
  // are discarded, so read a wanted answer before calling this.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

void allow_descriptors(std::size_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count) return;
  // Raises only the soft limit, and no further than the hard one.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, count);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace veltrum::testing
