#pragma once
// A loopback port that accepts and closes every connection, on a thread of
// its own, for the whole program: the bare connect/close baseline that the
// HTTP servers' request rates are measured against. Also the listening
// socket such baselines start from.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <utility>

namespace pelorin::bench {

// A blocking socket listening on a loopback port the system picks; the
// socket and the port.
inline std::pair<int, std::uint16_t> loopbackListener() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, SOMAXCONN);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return {listener, ntohs(address.sin_port)};
}

inline std::uint16_t closingPort() {
  static const std::uint16_t port = [] {
    const auto [listener, chosen] = loopbackListener();
    std::thread([listener] {
      for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0) close(connection);
      }
    }).detach();
    return chosen;
  }();
  return port;
}

}  // namespace pelorin::bench
