// Control-server requests a second on loopback, one request per connection
// as the control page makes them: an authorised GET through the router and
// the token check to a small JSON answer. The server runs on an event-loop
// thread of its own. The baseline, measured in the same run, is a bare TCP
// connect/close against a thread that accepts each connection and closes it
// at once; "x_baseline" is a request's cost as a multiple of that.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "support/ClosingPort.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <string>
#include <thread>

#include "HTTPServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kToken = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

int connectTo(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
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

// Sends the request and reads until the server closes; the bytes read.
std::size_t roundTrip(std::uint16_t port, const std::string& request) {
  const int fd = connectTo(port);
  if (fd < 0) return 0;
  if (!request.empty()) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::size_t total = 0;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) total += static_cast<std::size_t>(n);
  close(fd);
  return total;
}


// The control server on its own event-loop thread for the whole program.
std::uint16_t serverPort() {
  static const std::uint16_t port = [] {
    // Left running until the process ends.
    auto* thread = new QThread;
    thread->start();
    static QObject context;
    context.moveToThread(thread);
    std::uint16_t chosen = 0;
    QMetaObject::invokeMethod(
        &context,
        [&chosen] {
          static pelorin::shell::MemoryControlSettings settings;
          settings.token = kToken;
          auto* server = new pelorin::shell::HTTPServer(nullptr, 0);
          server->setSettings(&settings);
          server->setRouteTable([server](const QString&, const QString&, const std::optional<QString>&) {
            return server->makeResponse(200, "{\"volume\":0.5,\"balance\":0.0}");
          });
          if (server->startServer()) chosen = server->port();
        },
        Qt::BlockingQueuedConnection);
    return chosen;
  }();
  return port;
}

const std::string& request() {
  static const std::string text = std::string("GET /api/volume HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer ") +
                                  kToken + "\r\nContent-Type: application/json\r\n\r\n";
  return text;
}

double secondsPerConnect(int count) {
  const std::uint16_t port = pelorin::bench::closingPort();
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) roundTrip(port, "");
  return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

void BM_TcpConnectCloseBaseline(benchmark::State& state) {
  const std::uint16_t port = pelorin::bench::closingPort();
  for (auto _ : state) benchmark::DoNotOptimize(roundTrip(port, ""));
  state.counters["per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TcpConnectCloseBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

void BM_ControlRequest(benchmark::State& state) {
  const std::uint16_t port = serverPort();
  if (port == 0) {
    state.SkipWithError("the control server did not start");
    return;
  }
  const double baseline = secondsPerConnect(500);
  std::int64_t failures = 0;
  const auto start = Clock::now();
  for (auto _ : state)
    if (roundTrip(port, request()) == 0) ++failures;
  const double each =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_baseline"] = each / baseline;
  if (failures > 0) state.SkipWithError("a request got no answer");
}
BENCHMARK(BM_ControlRequest)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(3000);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
