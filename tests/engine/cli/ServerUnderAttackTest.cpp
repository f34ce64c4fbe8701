// `veltrum serve` keeps answering its health check while hostile clients
// hold a thousand idle connections, trickle requests one byte at a time and
// push oversized chunked bodies, all at once, on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RawConnection.h"
#include "ServerFixture.h"

namespace veltrum::testing {
namespace {

using Clock = std::chrono::steady_clock;
using ServerUnderAttack = ServerFixture;

constexpr int kIdle = 1000;
constexpr int kSlow = 50;
constexpr int kFlooders = 2;
constexpr auto kAttackTime = std::chrono::seconds(3);

TEST_F(ServerUnderAttack, TheHealthCheckAnswersThroughout) {
  // A system that allows fewer descriptors gets a smaller idle crowd.
  const std::size_t allowed = allow_descriptors(kIdle + kSlow + 256);
  const int idle_count = static_cast<int>(std::min<std::size_t>(kIdle, allowed > kSlow + 256 ? allowed - kSlow - 256 : 0));
  std::vector<RawConnection> idle;
  for (int i = 0; i < idle_count; ++i) idle.emplace_back(port);
  std::vector<RawConnection> slow;
  for (int i = 0; i < kSlow; ++i) slow.emplace_back(port);
  ASSERT_GE(idle_count, 500);
  ASSERT_TRUE(idle.back().connected() && slow.back().connected());

  std::atomic<bool> attacking{true};
  std::thread trickle([&] {
    const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (std::size_t at = 0; attacking && at < request.size(); ++at) {
      for (auto& client : slow) client.send(request.substr(at, 1));
      for (int tick = 0; attacking && tick < 10; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<std::thread> flooders;
  std::atomic<int> floods_refused{0};
  for (int f = 0; f < kFlooders; ++f) {
    flooders.emplace_back([&] {
      const std::string head = "POST /separate HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
      const std::string chunk = "10000\r\n" + std::string(0x10000, '[') + "\r\n";
      while (attacking) {
        RawConnection flood(port);
        flood.send(head);
        for (int n = 0; attacking && n < 64 && flood.send(chunk); ++n) {
        }
        if (flood.read_until_closed(std::chrono::seconds(2)).starts_with("HTTP/1.1 400 ")) ++floods_refused;
      }
    });
  }

  // A blocked server would leave every probe unanswered for as long as the
  // crowd holds on, which it does to the end of the test; how fast an answer
  // comes is the benchmark's to measure (a loaded machine or a sanitizer slows
  // every step), so the limit here only tells "answered" from "stuck".
  constexpr std::chrono::milliseconds kProbeLimit{5000};
  constexpr int kProbes = 10;
  int probes = 0;
  Clock::duration slowest{};
  for (; probes < kProbes; ++probes) {
    const auto start = Clock::now();
    const auto health = send_impatiently(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                         static_cast<int>(kProbeLimit.count()));
    const auto took = Clock::now() - start;
    slowest = std::max(slowest, took);
    EXPECT_EQ(health.status, 200) << "probe " << probes;
    EXPECT_LT(took, kProbeLimit) << "probe " << probes;
    std::this_thread::sleep_for(kAttackTime / kProbes);
  }
  attacking = false;
  trickle.join();
  for (auto& flooder : flooders) flooder.join();
  EXPECT_GT(floods_refused, 0);
  std::cerr << probes << " probes, slowest "
            << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms\n";
  EXPECT_TRUE(server->running());
}

}  // namespace
}  // namespace veltrum::testing
