#pragma once
// A deliberately plain HTTP client over loopback sockets: it sends bytes
// exactly as given, so tests can send what a library would refuse to.
#include <cstdint>
#include <string>

namespace veltrum::testing {

struct HttpReply {
  int status = 0;     // 0 when no status line arrived
  std::string head;   // status line and headers
  std::string body;   // cut to Content-Length when there is one

  // The value of the first header with that name (any case), or "".
  std::string header(const std::string& name) const;
};

// Sends `request` on a new connection to 127.0.0.1:port and reads until the
// server closes the connection (at most 30 s).
HttpReply send_raw(std::uint16_t port, const std::string& request);

// The same, but gives up (and closes) once the server has been silent for
// `patience_ms`: for requests the server may rightly wait on.
HttpReply send_impatiently(std::uint16_t port, const std::string& request, int patience_ms);

// Requests with "Connection: close" and a loopback Host header.
HttpReply http_get(std::uint16_t port, const std::string& target);
HttpReply http_post(std::uint16_t port, const std::string& target, const std::string& body);

// A TCP connection to 127.0.0.1:port with Nagle off and send and receive
// time-outs of `patience_ms`; -1 when refused.
int connect_to(std::uint16_t port, int patience_ms);

// Connects and closes at once; false when the connection was refused.
bool connect_and_close(std::uint16_t port);

}  // namespace veltrum::testing
