#include "HttpExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace veltrum::testing {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7f would be as plain char.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Splits at the first blank line; without one everything is head and the body stays empty. An
// interim "100 Continue" therefore becomes the head, and the final answer lands in the body.
HttpReply parse(const std::string& raw) {
  HttpReply reply;
  const std::size_t end = raw.find("\r\n\r\n");
  reply.head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  // In "HTTP/1.1 200 OK" the code starts at offset 9.
  if (reply.head.starts_with("HTTP/") && reply.head.size() > 12) reply.status = std::atoi(reply.head.c_str() + 9);
  const std::string length = reply.header("Content-Length");
  if (!length.empty()) reply.body = reply.body.substr(0, std::strtoul(length.c_str(), nullptr, 10));
  return reply;
}

}  // namespace

int connect_to(std::uint16_t port, int patience_ms) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval timeout{patience_ms / 1000, (patience_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string HttpReply::header(const std::string& name) const {
  // The leading line break makes the name match only at the start of a header line, so "Length"
  // does not find "Content-Length".
  const std::string wanted = "\r\n" + lower(name) + ":";
  const std::string text = lower(head);
  const std::size_t at = text.find(wanted);
  if (at == std::string::npos) return "";
  std::size_t from = at + wanted.size();
  while (from < head.size() && head[from] == ' ') ++from;
  // The last header has no line break after it; find then gives npos and substr runs to the end of
  // head.
  return head.substr(from, head.find("\r\n", from) - from);
}

HttpReply send_raw(std::uint16_t port, const std::string& request) { return send_impatiently(port, request, 30000); }

HttpReply send_impatiently(std::uint16_t port, const std::string& request, int patience_ms) {
  const int fd = connect_to(port, patience_ms);
  if (fd < 0) return {};
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A failed send still goes on to read, since a server may answer and close before it has taken
    // the whole request.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return parse(raw);
}

HttpReply http_get(std::uint16_t port, const std::string& target) {
  return send_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nConnection: close\r\n\r\n");
}

HttpReply http_post(std::uint16_t port, const std::string& target, const std::string& body) {
  return send_raw(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
}

bool connect_and_close(std::uint16_t port) {
  const int fd = connect_to(port, 30000);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace veltrum::testing
