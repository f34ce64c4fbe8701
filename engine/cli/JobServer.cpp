#include "JobServer.h"

#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <csignal>
#include <cstdio>
#include <memory>

#include "HttpSession.h"
#include "JobService.h"
#include "OnnxSeparator.h"

namespace veltrum::cli {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// "127.0.0.1:49152", or "[::1]:49152" for IPv6.
std::string address_text(const tcp::endpoint& endpoint) {
  const std::string host = endpoint.address().to_string();
  return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.port());
}

// Every idle client holds a descriptor; the usual soft limit of 1024 would
// let a thousand of them keep everybody else out.
void allow_many_connections() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

class JobServer {
 public:
  explicit JobServer(std::shared_ptr<const Separator> separator)
      : service_(std::move(separator)), acceptor_(io_), retry_(io_) {}

  // The text form of the bound address, or "bind: " and why not.
  Result<std::string> bind(const std::string& host, std::uint16_t port);

  void run() {
    accept();
    io_.run();
  }

 private:
  void accept();

  asio::io_context io_{1};
  JobService service_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  HttpLimits limits_;
  bool loopback_ = true;
};

Result<std::string> JobServer::bind(const std::string& host, std::uint16_t port) {
  boost::system::error_code failure;
  tcp::resolver resolver(io_);
  const auto found = resolver.resolve(host, std::to_string(port), failure);
  if (failure) return std::unexpected(Error("bind: " + failure.message()));
  for (const auto& entry : found) {
    acceptor_.close(failure);
    acceptor_.open(entry.endpoint().protocol(), failure);
    if (failure) continue;
    // SO_REUSEADDR only: a port that another server listens on stays taken.
    acceptor_.set_option(tcp::acceptor::reuse_address(true), failure);
    acceptor_.bind(entry.endpoint(), failure);
    if (failure) continue;
    acceptor_.listen(asio::socket_base::max_listen_connections, failure);
    if (failure) continue;
    const tcp::endpoint bound = acceptor_.local_endpoint(failure);
    if (failure) continue;
    // Name checks guard against rebound names reaching a loopback-only
    // server; bound to the network on purpose, names are the user's affair.
    loopback_ = bound.address().is_loopback();
    return address_text(bound);
  }
  return std::unexpected(Error("bind: " + (failure ? failure.message() : std::string("no address to bind"))));
}

void JobServer::accept() {
  acceptor_.async_accept([this](boost::system::error_code failure, tcp::socket socket) {
    if (!failure) {
      socket.set_option(tcp::no_delay(true), failure);
      std::make_shared<HttpSession>(std::move(socket), service_, limits_, loopback_)->start();
      return accept();
    }
    // Out of descriptors (or another passing failure): try again shortly
    // rather than spin; connections already open go on being served.
    retry_.expires_after(std::chrono::milliseconds(50));
    retry_.async_wait([this](boost::system::error_code) { accept(); });
  });
}

}  // namespace

Result<void> serve(const std::string& host, std::uint16_t port, const std::optional<std::string>& model) {
  if (!model) return std::unexpected(Error("a separation model is required; pass --model <path>"));
  std::fprintf(stderr, "loading model %s\n", model->c_str());
  auto separator = OnnxSeparator::load(*model);
  if (!separator) return std::unexpected(std::move(separator).error());

  allow_many_connections();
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
