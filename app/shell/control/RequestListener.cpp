// The control server's sockets: one epoll set over the listening sockets and
// the connections, worked through by process().
#include "RequestListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace pelorin::shell {

namespace {

// epoll tags: the listening sockets, then connections.
constexpr std::uint64_t kListenerTag = 1;  // + the listener's slot
constexpr std::uint64_t kFirstConnection = 16;

// What one turn reads of a client that goes on sending after its answer.
constexpr std::size_t kDrainPerTurn = 65536;

std::size_t connectionCap(std::size_t asked) {
  if (asked > 0) return asked;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 64, 4096);
}

// Where the head ends (just past its blank line), searching from `from`.
std::optional<std::size_t> headEnd(std::string_view bytes, std::size_t from) {
  for (std::size_t i = bytes.find('\n', from); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::nullopt;
}

// The first Content-Length of the head; 0 when there is none or it is not a
// plain decimal number. Values past `cap` read as `cap`.
std::size_t declaredLength(std::string_view head, std::size_t cap) {
  constexpr std::string_view kName = "content-length:";
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    start = end + 1;
    if (line.size() < kName.size()) continue;
    bool matches = true;
    for (std::size_t i = 0; i < kName.size() && matches; ++i)
      matches = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == kName[i];
    if (!matches) continue;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    if (value.empty()) return 0;
    std::size_t length = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return 0;
      length = std::min(cap, length * 10 + static_cast<std::size_t>(c - '0'));
    }
    return length;
  }
  return 0;
}

}  // namespace

std::optional<std::size_t> RequestListener::completeLength(std::string_view received, std::size_t maxBytes) {
  const auto end = headEnd(received, 0);
  if (!end) return std::nullopt;
  return std::min(maxBytes, *end + declaredLength(received.substr(0, *end), maxBytes));
}

RequestListener::RequestListener(OnRequest onRequest, Limits limits, OnUnfinishedHead onUnfinishedHead)
    : onRequest_(std::move(onRequest)),
      onUnfinishedHead_(std::move(onUnfinishedHead)),
      limits_(limits),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      nextId_(kFirstConnection) {
  limits_.maxConnections = connectionCap(limits_.maxConnections);
}

RequestListener::~RequestListener() {
  for (auto& [id, c] : connections_) ::close(c.fd);
  for (const int fd : listeners_)
    if (fd >= 0) ::close(fd);
  ::close(epoll_);
}

std::expected<std::uint16_t, std::string> RequestListener::listen(std::uint16_t port) {
  auto open = [](int family, const sockaddr* address, socklen_t size, int& error) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      return -1;
    }
    // Address reuse lets a restart bind the port at once; never port sharing,
    // so no other program can bind it beside us.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, address, size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      error = errno;
      ::close(fd);
      return -1;
    }
    return fd;
  };
  auto add = [this](int fd) {
    std::size_t slot = 0;
    while (slot < listeners_.size() && listeners_[slot] >= 0) ++slot;
    if (slot == listeners_.size()) listeners_.push_back(-1);
    listeners_[slot] = fd;
    epoll_event event{};
    event.events = acceptPaused_ ? 0 : EPOLLIN;
    event.data.u64 = kListenerTag + slot;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  };

  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = 0;
  const int v4fd = open(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, error);
  if (v4fd < 0) return std::unexpected(std::string(std::strerror(error)));
  if (port == 0) {
    socklen_t size = sizeof v4;
    ::getsockname(v4fd, reinterpret_cast<sockaddr*>(&v4), &size);
    port = ntohs(v4.sin_port);
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_addr = in6addr_loopback;
  const int v6fd = open(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6, error);
  if (v6fd < 0 && error == EADDRINUSE) {
    // Another program holds the IPv6 side of our port.
    ::close(v4fd);
    return std::unexpected(std::string(std::strerror(error)));
  }  // any other failure: the machine has no IPv6 loopback, IPv4 alone
  add(v4fd);
  if (v6fd >= 0) add(v6fd);
  return port;
}

void RequestListener::stopListening() {
  for (int& fd : listeners_) {
    if (fd >= 0) ::close(fd);  // also leaves the epoll set
    fd = -1;
  }
}

void RequestListener::process() {
  std::array<epoll_event, 256> events;
  const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 0);
  for (int i = 0; i < n; ++i) {
    const std::uint64_t tag = events[i].data.u64;
    if (tag < kFirstConnection) {
      const std::size_t slot = tag - kListenerTag;
      if (slot < listeners_.size() && listeners_[slot] >= 0) acceptFrom(listeners_[slot]);
      continue;
    }
    const auto it = connections_.find(tag);
    if (it == connections_.end()) continue;  // closed earlier in this batch
    Connection& c = it->second;
    if (c.phase == Phase::writing) {
      write(tag, c);
    } else if (c.phase == Phase::draining) {
      drain(tag, c);
    } else {
      read(tag, c);
    }
  }
  const auto now = Clock::now();
  while (!deadlines_.empty() && deadlines_.begin()->first <= now) expire(deadlines_.begin()->second);
}

std::optional<RequestListener::Clock::time_point> RequestListener::nextDeadline() const {
  if (deadlines_.empty()) return std::nullopt;
  return deadlines_.begin()->first;
}

void RequestListener::setAccepting(bool accepting) {
  acceptPaused_ = !accepting;
  for (std::size_t slot = 0; slot < listeners_.size(); ++slot) {
    if (listeners_[slot] < 0) continue;
    epoll_event event{};
    event.events = accepting ? EPOLLIN : 0;
    event.data.u64 = kListenerTag + slot;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listeners_[slot], &event);
  }
}

void RequestListener::acceptFrom(int listener) {
  // A bounded batch per turn keeps the other connections moving.
  for (int i = 0; i < 64; ++i) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (evictOne()) continue;
        setAccepting(false);  // until a connection closes
      }
      return;
    }
    const Id id = nextId_++;
    Connection& c = connections_[id];
    c.fd = fd;
    c.accepted = Clock::now();
    openConnections_.fetch_add(1);
    setDeadline(id, c, c.accepted + limits_.headDeadline);
    // The request has often arrived with the connection already.
    read(id, c);
    // Past the cap an older connection gives way, if one is still incomplete.
    if (openConnections_.load() > limits_.maxConnections) evictOne(id);
  }
}

bool RequestListener::evictOne(std::optional<Id> spare) {
  std::optional<Id> partial;
  for (auto& [id, c] : connections_) {
    if (c.phase != Phase::reading || id == spare) continue;  // its request is complete, or it just came
    if (c.in.empty()) {
      close(id);
      return true;
    }
    if (!partial) partial = id;
  }
  if (!partial) return false;
  close(*partial);
  return true;
}

void RequestListener::watch(Id id, Connection& c, std::uint32_t events) {
  if (c.registered ? c.events == events : events == 0) return;
  epoll_event event{};
  event.events = events;
  event.data.u64 = id;
  ::epoll_ctl(epoll_, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event);
  c.registered = true;
  c.events = events;
}

void RequestListener::setDeadline(Id id, Connection& c, std::optional<Clock::time_point> when) {
  if (c.deadline) deadlines_.erase({*c.deadline, id});
  c.deadline = when;
  if (when) deadlines_.insert({*when, id});
}

void RequestListener::read(Id id, Connection& c) {
  std::array<char, 16384> buffer;
  bool ended = false;
  while (c.in.size() < limits_.maxRequestBytes) {
    const std::size_t room = std::min(buffer.size(), limits_.maxRequestBytes - c.in.size());
    const ssize_t n = ::recv(c.fd, buffer.data(), room, 0);
    if (n > 0) {
      c.in.append(buffer.data(), static_cast<std::size_t>(n));
      if (!c.needed) {
        // Only the new bytes (and the two before them) can hold the end.
        const auto end = headEnd(c.in, c.scanned);
        c.scanned = c.in.size() > 2 ? c.in.size() - 2 : 0;
        if (end) {
          c.needed = std::min(limits_.maxRequestBytes,
                              *end + declaredLength(std::string_view(c.in).substr(0, *end), limits_.maxRequestBytes));
          setDeadline(id, c, c.accepted + limits_.requestDeadline);
        }
      }
      if (c.needed && c.in.size() >= *c.needed) break;
      continue;
    }
    if (n == 0) {
      ended = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      watch(id, c, EPOLLIN);
      return;
    }
    close(id);
    return;
  }
  if (ended && c.in.empty()) {
    close(id);
    return;
  }
  answer(id, c);
}

void RequestListener::expire(Id id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  Connection& c = it->second;
  if (c.phase != Phase::reading || c.needed || c.in.empty() || !onUnfinishedHead_) {
    close(id);
    return;
  }
  // A head that never ended is answered as the invalid request it is.
  c.in.clear();
  respond(id, c, onUnfinishedHead_());
}

void RequestListener::answer(Id id, Connection& c) {
  if (!onRequest_) {
    close(id);
    return;
  }
  respond(id, c, onRequest_(std::exchange(c.in, std::string())));
}

void RequestListener::respond(Id id, Connection& c, std::string out) {
  setDeadline(id, c, std::nullopt);
  c.out = std::move(out);
  c.written = 0;
  c.phase = Phase::writing;
  write(id, c);
}

void RequestListener::write(Id id, Connection& c) {
  while (c.written < c.out.size()) {
    const ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
    if (n >= 0) {
      c.written += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!c.deadline) setDeadline(id, c, Clock::now() + limits_.answerDeadline);
      watch(id, c, EPOLLOUT);
      return;
    }
    close(id);
    return;
  }
  // Closing with unread input would reset the connection and could cost
  // the client its answer: then end our side and wait for the client's.
  int unread = 0;
  if (::ioctl(c.fd, FIONREAD, &unread) == 0 && unread == 0) {
    close(id);
    return;
  }
  ::shutdown(c.fd, SHUT_WR);
  c.phase = Phase::draining;
  setDeadline(id, c, Clock::now() + limits_.answerDeadline);
  drain(id, c);
}

void RequestListener::drain(Id id, Connection& c) {
  // A client may go on sending after its answer for as long as it likes: a
  // bounded amount per turn, so it never holds the thread, and the rest at
  // the next turns until process() closes the connection at its deadline.
  std::array<char, 16384> buffer;
  for (std::size_t taken = 0; taken < kDrainPerTurn;) {
    const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close(id);
    return;
  }
  watch(id, c, EPOLLIN);
}

void RequestListener::close(Id id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  setDeadline(id, it->second, std::nullopt);
  openConnections_.fetch_sub(1);  // before the client can see the close
  ::close(it->second.fd);         // also leaves the epoll set
  connections_.erase(it);
  if (acceptPaused_) setAccepting(true);
}

}  // namespace pelorin::shell
