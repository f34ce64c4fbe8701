#include "JobServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "JobService.h"
#include "LocalOnly.h"
#include "OnnxSeparator.h"

namespace veltrum::cli {
namespace {

// Job requests are a few hundred bytes; anything near this is not one.
constexpr std::size_t kBodyLimit = 1 << 20;
// How long one read of a request may wait for the client.
constexpr int kReadTimeoutSeconds = 5;

void send(httplib::Response& response, const Answer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, "application/json");
}

bool is_local(const httplib::Request& request) {
  std::vector<std::string_view> hosts;
  const auto [first, last] = request.headers.equal_range("Host");
  for (auto it = first; it != last; ++it) hosts.emplace_back(it->second);
  return is_local_request(request.has_header("Origin"), hosts);
}

// "127.0.0.1:49152", or "[::1]:49152" for IPv6.
std::string address_text(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
}

class JobServer {
 public:
  explicit JobServer(std::shared_ptr<const Separator> separator) : service_(std::move(separator)) {
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(kReadTimeoutSeconds, 0);
    http_.set_payload_max_length(kBodyLimit);
    install_routes();
  }

  // The text form of the bound address, or "bind: " and why not.
  Result<std::string> bind(const std::string& host, std::uint16_t port);

  void run() { http_.listen_after_bind(); }

 private:
  void install_routes();

  httplib::Server http_;
  JobService service_;
  int socket_ = -1;
  // The library reads requests on worker threads; answers are made one at a
  // time, in the order the handlers get here.
  std::mutex answering_;
};

Result<std::string> JobServer::bind(const std::string& host, std::uint16_t port) {
  // Resolve once here for the resolver's own message; the server resolves
  // again and binds the first address that it can.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failed = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0)
    return std::unexpected(Error(std::string("bind: ") + gai_strerror(failed)));
  freeaddrinfo(found);

  // SO_REUSEADDR only: a port that another server listens on must stay taken.
  http_.set_socket_options([this](int socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socket_ = socket;
  });
  errno = 0;
  if (!http_.bind_to_port(host, port)) {
    const int failure = errno;
    return std::unexpected(Error(std::string("bind: ") +
                                 (failure != 0 ? std::strerror(failure) : "the address cannot be bound")));
  }
  // The library listens with a queue of 5 connections, which drops (and so
  // delays by a second) the connections of a short burst of clients; listening
  // again only lengthens the queue.
  ::listen(socket_, SOMAXCONN);
  return address_text(socket_);
}

void JobServer::install_routes() {
  using httplib::Server;
  http_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!is_local(request)) {
      std::lock_guard one_at_a_time(answering_);
      send(response, error_response(403, "forbidden"));
      return Server::HandlerResponse::Handled;
    }
    // The request target is compared as sent: no decoding, query included.
    if (request.method == "POST" && request.target == "/separate") {
      // A request without Content-Length or Transfer-Encoding has no body;
      // the library would wait for the connection to close instead.
      if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
        return Server::HandlerResponse::Unhandled;
      std::lock_guard one_at_a_time(answering_);
      send(response, service_.separate(""));
      return Server::HandlerResponse::Handled;
    }
    std::lock_guard one_at_a_time(answering_);
    send(response, service_.route(request.method, request.target));
    return Server::HandlerResponse::Handled;
  });
  http_.Post("/separate", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard one_at_a_time(answering_);
    send(response, service_.separate(request.body));
  });
  // Answers the HTTP library makes itself (a body over the limit, a body or
  // request that could not be read) get a JSON body like every other.
  http_.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty()) return;
    const bool job_body = request.method == "POST" && request.target == "/separate";
    if (response.status == 413 || (response.status == 400 && job_body)) {
      send(response, error_response(400, "could not read body"));
    } else {
      send(response, error_response(response.status, response.status >= 500 ? "internal error" : "bad request"));
    }
  });
}

}  // namespace

Result<void> serve(const std::string& host, std::uint16_t port, const std::optional<std::string>& model) {
  if (!model) return std::unexpected(Error("a separation model is required; pass --model <path>"));
  std::fprintf(stderr, "loading model %s\n", model->c_str());
  auto separator = OnnxSeparator::load(*model);
  if (!separator) return std::unexpected(std::move(separator).error());

  JobServer server(std::shared_ptr<const Separator>(std::move(*separator)));
  const auto address = server.bind(host, port);
  if (!address) return std::unexpected(address.error());
  // A client that leaves before its answer is written must not end the server.
  std::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stdout, "VELTRUM_LISTENING %s\n", address->c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "veltrum listening on http://%s\n", address->c_str());
  server.run();
  return {};
}

}  // namespace veltrum::cli
