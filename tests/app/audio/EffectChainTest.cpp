#include "EffectChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "ComponentRegistry.h"
#include "FakeEffectUnit.h"

namespace pelorin::audio {
namespace {

using testing::FakeEffectUnit;

std::shared_ptr<FakeEffectUnit> makeUnit(EffectChain& chain, float gain) {
  auto unit = std::make_shared<FakeEffectUnit>();
  unit->gain = gain;
  EXPECT_EQ(chain.configure(*unit), units::Status::ok);
  return unit;
}

struct Block {
  std::vector<float> left, right;
  explicit Block(std::size_t n, float l = 0.5f, float r = -0.25f) : left(n, l), right(n, r) {}
  void run(EffectChain& chain) { chain.process(left.data(), right.data(), static_cast<std::uint32_t>(left.size())); }
};

TEST(EffectChain, EmptyChainAndBypassedUnitLeaveTheBlockAlone) {
  EffectChain chain;
  Block block(512);
  block.run(chain);
  EXPECT_EQ(block.left, std::vector<float>(512, 0.5f));

  auto unit = makeUnit(chain, 2.0f);
  chain.publish({{unit, true}});
  block.run(chain);
  EXPECT_EQ(block.left, std::vector<float>(512, 0.5f));
  EXPECT_EQ(unit->renders, 0);
}

TEST(EffectChain, UnitsRunInOrderInPlace) {
  EffectChain chain;
  auto twice = makeUnit(chain, 2.0f), thrice = makeUnit(chain, 3.0f);
  chain.publish({{twice, false}, {thrice, false}});
  Block block(256);
  block.run(chain);
  EXPECT_EQ(block.left, std::vector<float>(256, 3.0f));
  EXPECT_EQ(block.right, std::vector<float>(256, -1.5f));
}

TEST(EffectChain, FailingUnitIsPassedOverWithItsInputRestored) {
  EffectChain chain;
  auto failing = makeUnit(chain, 2.0f), next = makeUnit(chain, 3.0f);
  failing->failRenders = true;  // writes garbage, then reports failure
  auto uninitialised = std::make_shared<FakeEffectUnit>();
  chain.publish({{failing, false}, {uninitialised, false}, {next, false}});
  Block block(128);
  block.run(chain);
  EXPECT_EQ(block.left, std::vector<float>(128, 1.5f));
  EXPECT_EQ(next->renders, 1);
}

TEST(EffectChain, OnlyTheFirst4096FramesGoThroughTheChain) {
  EffectChain chain;
  chain.publish({{makeUnit(chain, 2.0f), false}});
  Block block(5000);
  block.run(chain);
  EXPECT_EQ(block.left[4095], 1.0f);
  EXPECT_EQ(block.left[4096], 0.5f);
  EXPECT_EQ(block.right[4999], -0.25f);
}

TEST(EffectChain, UnitsSeeARunningSampleTime) {
  EffectChain chain;
  auto unit = makeUnit(chain, 1.0f);
  unit->sampleTimes.reserve(8);
  chain.publish({{unit, false}});
  for (std::size_t n : {512, 512, 100, 4096}) {
    Block block(n);
    block.run(chain);
  }
  EXPECT_EQ(unit->sampleTimes, (std::vector<double>{0, 512, 1024, 1124}));
}

// Replaces the chain `rounds` times while a render thread runs it, letting
// at least one pass run on each chain, then empties it.
void churn(EffectChain& chain, int rounds, const std::function<std::vector<EffectChain::Entry>(int)>& entries) {
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread render([&] {
    Block block(512);
    while (!stop.load()) {
      block.run(chain);
      passes.fetch_add(1);
    }
  });
  for (int round = 0; round < rounds; ++round) {
    chain.publish(entries(round));  // the previous units lose their last owner here
    const int seen = passes.load();
    while (passes.load() == seen) std::this_thread::yield();
  }
  chain.publish({});
  stop = true;
  render.join();
}

// Units are replaced and removed while a render thread runs the chain: no
// pass may see a freed unit (ASan) or race with the hand-over (TSan), and
// every removed unit is freed on the main thread once no pass uses it.
TEST(EffectChain, RemovalWhileRenderingIsClean) {
  const int before = FakeEffectUnit::liveCount;
  EffectChain chain;
  churn(chain, 300, [&](int round) {
    std::vector<EffectChain::Entry> entries;
    for (int k = 0; k < 1 + round % 3; ++k) entries.push_back({makeUnit(chain, 1.0f + k), round % 5 == 0});
    return entries;
  });
  EXPECT_EQ(chain.collectRetired(), 0u);
  EXPECT_EQ(FakeEffectUnit::liveCount, before);
}

// The same with real LV2 plug-ins (tests/fixtures/lv2), whose instances are
// freed when the last snapshot holding them goes.
TEST(EffectChain, RemovingLv2UnitsWhileRenderingIsClean) {
  units::ComponentRegistry registry;
  units::ComponentRegistry::addLv2Plugins(registry);
  std::vector<units::EffectComponent> gains;  // the stereo and the mono gain
  for (const auto& c : registry.components({units::kEffectType, 0, 0}))
    if (c.name.find("Gain") != std::string::npos) gains.push_back(c);
  ASSERT_EQ(gains.size(), 2u);

  EffectChain chain;
  churn(chain, 60, [&](int round) -> std::vector<EffectChain::Entry> {
    auto unit = registry.instantiate(gains[round % 2]);
    if (!unit) return {};
    std::shared_ptr<units::EffectUnit> shared = std::move(*unit);
    EXPECT_EQ(chain.configure(*shared), units::Status::ok);
    return {{std::move(shared), false}};
  });
  EXPECT_EQ(chain.collectRetired(), 0u);
}

}  // namespace
}  // namespace pelorin::audio
