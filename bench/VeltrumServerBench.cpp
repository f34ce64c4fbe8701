// Health checks a second against a running `veltrum serve` on loopback, one
// connection per request as the program's client makes them. The baseline,
// measured in the same run, is the same exchange with the least possible
// server: a thread of this process that accepts each connection and closes
// it at once, so the client sees a full TCP set-up and tear-down.
// "x_baseline" in the health benchmark is its cost as a multiple of that.
//
// With VELTRUM_PEER_PROGRAM naming another build of the engine (an earlier
// version, say), the same health benchmark runs against it too, so the two
// rates are measured side by side in one run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "support/ClosingPort.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ChildProcess.h"
#include "EngineFixtures.h"
#include "HttpExchange.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint16_t veltrum_port() {
  static pelorin::testing::TemporaryFolder folder;
  static veltrum::testing::ServerProcess server(
      {"serve", "--port", "0", "--model", veltrum::testing::model("gain.onnx")}, folder.path());
  return server.port();
}

std::uint16_t peer_port() {
  static pelorin::testing::TemporaryFolder folder;
  static veltrum::testing::ServerProcess server(
      {"serve", "--port", "0", "--model", veltrum::testing::model("gain.onnx")}, folder.path(),
      std::getenv("VELTRUM_PEER_PROGRAM"));
  return server.port();
}


// Connects, waits for the server to close, closes.
bool round_trip(std::uint16_t port) { return veltrum::testing::send_raw(port, "").status == 0; }

double seconds_per_round_trip(int count) {
  const std::uint16_t port = pelorin::bench::closingPort();
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) round_trip(port);
  return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

void BM_TcpRoundTripBaseline(benchmark::State& state) {
  const std::uint16_t port = pelorin::bench::closingPort();
  for (auto _ : state) benchmark::DoNotOptimize(round_trip(port));
  state.counters["per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TcpRoundTripBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

void health_requests(benchmark::State& state, std::uint16_t port) {
  const double baseline = seconds_per_round_trip(500);
  std::int64_t failures = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (veltrum::testing::http_get(port, "/health").status != 200) ++failures;
  }
  const double each =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_baseline"] = each / baseline;
  if (failures > 0) state.SkipWithError("a health check failed");
}
void BM_HealthRequest(benchmark::State& state) { health_requests(state, veltrum_port()); }
BENCHMARK(BM_HealthRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HealthRequestPeer(benchmark::State& state) {
  if (std::getenv("VELTRUM_PEER_PROGRAM") == nullptr) return state.SkipWithError("VELTRUM_PEER_PROGRAM not set");
  health_requests(state, peer_port());
}
BENCHMARK(BM_HealthRequestPeer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
