// Control-server requests a second on loopback with 8 clients at once, one
// request per connection as the control page makes them: an authorised GET
// through the router and the token check to a small JSON answer. The server
// runs on an event-loop thread of its own, as the main thread is in the
// program. The baseline, measured in the same run and with the same 8
// clients, is a bare server on one thread that accepts a connection, reads
// once, writes the same answer and closes; "x_bare" is the control server's
// rate as a share of the bare one (1.0: as fast).
//
// BM_ProbeUnderCrowd: the slowest of 30 probes, one every 100 ms, while 400
// silent and 30 slow clients hold connections open (seconds).
//
// BM_ProbeBesideFourPushers: the slowest of 30 probes, one every 100 ms,
// while four clients send a request and then go on sending megabytes after
// their answer ("slowest_probe_s", to hold under 0.2 s); the baseline is the
// slowest of 30 probes with no pushers, in the same run ("x_idle": how many
// times slower the probes were beside the pushers).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HTTPServer.h"
#include "LoopbackCrowd.h"
#include "LoopbackPushers.h"
#include "support/ClosingPort.h"
#include "support/QtBenchmarkMain.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kToken = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
constexpr int kClients = 8;
constexpr const char* kBody = "{\"volume\":0.5,\"balance\":0.0}";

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

const std::string& request() {
  static const std::string text = std::string("GET /api/volume HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer ") +
                                  kToken + "\r\nContent-Type: application/json\r\n\r\n";
  return text;
}

// The control server on its own event-loop thread for the whole program.
pelorin::shell::HTTPServer* controlServer() {
  static pelorin::shell::HTTPServer* const server = [] {
    auto* thread = new QThread;  // left running until the process ends
    thread->start();
    static QObject context;
    context.moveToThread(thread);
    pelorin::shell::HTTPServer* made = nullptr;
    QMetaObject::invokeMethod(
        &context,
        [&made] {
          static pelorin::shell::MemoryControlSettings settings;
          settings.token = kToken;
          auto* s = new pelorin::shell::HTTPServer(nullptr, 0);
          s->setSettings(&settings);
          s->setRouteTable([s](const QString&, const QString&, const std::optional<QString>&) {
            return s->makeResponse(200, kBody);
          });
          if (s->startServer()) made = s;
        },
        Qt::BlockingQueuedConnection);
    return made;
  }();
  return server;
}

// The bare server: one thread, accept, one read, the same answer, close.
std::uint16_t bareServer() {
  static const std::uint16_t port = [] {
    const auto [listener, chosen] = pelorin::bench::loopbackListener();
    static const std::string answer = [] {
      const std::string body = kBody;
      return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
             "Access-Control-Allow-Origin: http://localhost:33773\r\n"
             "Access-Control-Allow-Headers: Authorization, Content-Type\r\n"
             "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }();
    std::thread([listener] {
      char buffer[4096];
      for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        if (recv(connection, buffer, sizeof buffer, 0) > 0) send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(connection);
      }
    }).detach();
    return chosen;
  }();
  return port;
}

// Requests a second with kClients clients making `each` requests apiece;
// `failures` counts requests that got no answer.
double requestsPerSecond(std::uint16_t port, int each, std::int64_t& failures) {
  std::atomic<std::int64_t> failed{0};
  std::vector<std::thread> clients;
  const auto start = Clock::now();
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      for (int i = 0; i < each; ++i)
        if (roundTrip(port, request()) == 0) ++failed;
    });
  }
  for (auto& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  failures += failed.load();
  return kClients * each / seconds;
}

void BM_ControlRequestsWithEightClients(benchmark::State& state) {
  pelorin::shell::HTTPServer* server = controlServer();
  if (!server) {
    state.SkipWithError("the control server did not start");
    return;
  }
  const int each = static_cast<int>(state.range(0));
  std::int64_t failures = 0;
  double control = 0, bare = 0;
  for (auto _ : state) {
    // Alternating rounds, best of each, so a noisy moment on the shared
    // machine costs both sides alike.
    for (int round = 0; round < 5; ++round) {
      bare = std::max(bare, requestsPerSecond(bareServer(), each, failures));
      control = std::max(control, requestsPerSecond(server->port(), each, failures));
    }
  }
  state.counters["control_per_second"] = control;
  state.counters["bare_per_second"] = bare;
  state.counters["x_bare"] = control / bare;
  if (failures > 0) state.SkipWithError("a request got no answer");
}
BENCHMARK(BM_ControlRequestsWithEightClients)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProbeUnderCrowd(benchmark::State& state) {
  pelorin::shell::HTTPServer* server = controlServer();
  if (!server) {
    state.SkipWithError("the control server did not start");
    return;
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(std::max<rlim_t>(limit.rlim_cur, 2000), limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
  const std::uint16_t port = server->port();
  double slowest = 0;
  int unanswered = 0;
  for (auto _ : state) {
    pelorin::testing::LoopbackCrowd crowd(port, 400, 30);
    const auto start = Clock::now() + std::chrono::milliseconds(500);  // the crowd first
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_until(start + i * std::chrono::milliseconds(100));
      const auto sent = Clock::now();
      if (roundTrip(port, request()) == 0) ++unanswered;
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - sent).count());
    }
  }
  state.counters["slowest_probe_s"] = slowest;
  if (unanswered > 0) state.SkipWithError("a probe got no answer");
}
BENCHMARK(BM_ProbeUnderCrowd)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slowest of 30 probes, one every 100 ms (seconds); `unanswered` counts
// probes that got no answer.
double slowestOfThirtyProbes(std::uint16_t port, int& unanswered) {
  double slowest = 0;
  const auto start = Clock::now();
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_until(start + i * std::chrono::milliseconds(100));
    const auto sent = Clock::now();
    if (roundTrip(port, request()) == 0) ++unanswered;
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - sent).count());
  }
  return slowest;
}

void BM_ProbeBesideFourPushers(benchmark::State& state) {
  pelorin::shell::HTTPServer* server = controlServer();
  if (!server) {
    state.SkipWithError("the control server did not start");
    return;
  }
  const std::uint16_t port = server->port();
  double idle = 0, pushed = 0;
  int unanswered = 0;
  for (auto _ : state) {
    idle = slowestOfThirtyProbes(port, unanswered);
    pelorin::testing::LoopbackPushers pushers(port, 4, request());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pushers under way
    pushed = slowestOfThirtyProbes(port, unanswered);
  }
  state.counters["slowest_probe_s"] = pushed;
  state.counters["slowest_idle_probe_s"] = idle;
  state.counters["x_idle"] = pushed / idle;
  if (unanswered > 0) state.SkipWithError("a probe got no answer");
}
BENCHMARK(BM_ProbeBesideFourPushers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return pelorin::bench::runBenchmarksInQtApplication(argc, argv); }
