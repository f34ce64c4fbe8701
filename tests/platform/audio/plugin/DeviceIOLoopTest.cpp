// The paced I/O cycle against a scripted driver on a manual clock.
#include "DeviceIOLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "log/Logger.h"

namespace pelorin::sim {
namespace {

using namespace plugin;

constexpr double kTicksPerFrame = 1e9 / 48000.0;
constexpr HostTime kPeriod = 10'666'667;  // 512 frames at 48 kHz, rounded up

// A driver that runs its clock on the test's clock and records every I/O call.
struct ScriptedDriver {
  AudioClock* clock = nullptr;
  bool running = true;
  HostTime anchor = 0;
  std::vector<std::string> calls;
  std::vector<float> lastMix;
  float inputValue = 0.25f;

  static ScriptedDriver& the() {
    static ScriptedDriver driver;
    return driver;
  }
};

DriverInterface makeInterface() {
  DriverInterface table{};
  table.GetPropertyData = [](DriverRef, ObjectID, std::int32_t, const PropertyAddress* a, std::uint32_t,
                             const void*, std::uint32_t, std::uint32_t* outSize, void* out) -> OSStatus {
    if (a->selector == property::kStreams) {
      *static_cast<ObjectID*>(out) = a->scope == scope::kInput ? 3 : 4;
      *outSize = 4;
    } else if (a->selector == property::kNominalSampleRate) {
      *static_cast<double*>(out) = 48000.0;
      *outSize = 8;
    } else if (a->selector == property::kZeroTimeStampPeriod) {
      *static_cast<std::uint32_t*>(out) = 512;
      *outSize = 4;
    } else {
      return status::kUnknownProperty;
    }
    return status::kNoError;
  };
  table.GetZeroTimeStamp = [](DriverRef, ObjectID, std::uint32_t, double* sample, std::uint64_t* host,
                              std::uint64_t* seed) -> OSStatus {
    ScriptedDriver& d = ScriptedDriver::the();
    *sample = 0;
    *host = 0;
    *seed = 1;
    if (!d.running) return status::kNoError;
    const double elapsed = static_cast<double>(d.clock->now() - d.anchor);
    *sample = std::floor(elapsed / kTicksPerFrame / 512) * 512;
    *host = d.anchor + static_cast<std::uint64_t>(kTicksPerFrame * *sample);
    return status::kNoError;
  };
  table.WillDoIOOperation = [](DriverRef, ObjectID, std::uint32_t, std::uint32_t op, bool* willDo,
                               bool* inPlace) -> OSStatus {
    ScriptedDriver::the().calls.push_back("will " + fourccToString(op));
    *willDo = true;
    *inPlace = true;
    return status::kNoError;
  };
  table.BeginIOOperation = [](DriverRef, ObjectID, std::uint32_t, std::uint32_t op, std::uint32_t,
                              const IOCycleInfo*) -> OSStatus {
    ScriptedDriver::the().calls.push_back("begin " + fourccToString(op));
    return status::kNoError;
  };
  table.EndIOOperation = [](DriverRef, ObjectID, std::uint32_t, std::uint32_t op, std::uint32_t,
                            const IOCycleInfo*) -> OSStatus {
    ScriptedDriver::the().calls.push_back("end " + fourccToString(op));
    return status::kNoError;
  };
  table.DoIOOperation = [](DriverRef, ObjectID, ObjectID stream, std::uint32_t, std::uint32_t op,
                           std::uint32_t frames, const IOCycleInfo* info, void* buffer, void*) -> OSStatus {
    ScriptedDriver& d = ScriptedDriver::the();
    d.calls.push_back("do " + fourccToString(op) + " " + std::to_string(stream) + " " + std::to_string(frames) +
                      " @" + std::to_string(static_cast<long>(info->sampleTime)));
    auto* samples = static_cast<float*>(buffer);
    if (op == io::kReadInput) std::fill(samples, samples + frames * 2, d.inputValue);
    else d.lastMix.assign(samples, samples + frames * 2);
    return status::kNoError;
  };
  return table;
}

class ConstantPlayer : public IOClient {
 public:
  explicit ConstantPlayer(float value) : value_(value) {}
  bool producesOutput() const override { return true; }
  void renderOutput(float* out, const IOCycle& cycle) noexcept override {
    std::fill(out, out + cycle.frameCount * 2, value_);
    ++calls;
  }
  int calls = 0;

 private:
  float value_;
};

class Listener : public IOClient {
 public:
  bool consumesInput() const override { return true; }
  void consumeInput(const float* in, const IOCycle& cycle) noexcept override {
    received.assign(in, in + cycle.frameCount * 2);
    sampleTimes.push_back(cycle.sampleTime);
  }
  std::vector<float> received;
  std::vector<double> sampleTimes;
};

class DeviceIOLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedDriver& d = ScriptedDriver::the();
    d = ScriptedDriver{};
    d.clock = &clock_;
    d.anchor = clock_.now();
  }
  ManualAudioClock clock_{1'000'000'000};
  DriverInterface table_ = makeInterface();
  DriverInterface* pointer_ = &table_;
  DeviceIOLoop loop_{&pointer_, 2, clock_};
};

TEST_F(DeviceIOLoopTest, OneCycleAPeriodReadThenWriteWithWillDoAskedOnce) {
  auto player = std::make_shared<ConstantPlayer>(0.5f);
  auto listener = std::make_shared<Listener>();
  loop_.setClients({player, listener});
  loop_.start();
  clock_.advance(3 * kPeriod - 1000);
  const std::vector<std::string> expected = {
      "will read", "will rite",
      "begin read", "do read 3 512 @0", "end read", "begin rite", "do rite 4 512 @0", "end rite",
      "begin read", "do read 3 512 @512", "end read", "begin rite", "do rite 4 512 @512", "end rite",
      "begin read", "do read 3 512 @1024", "end read", "begin rite", "do rite 4 512 @1024", "end rite"};
  EXPECT_EQ(ScriptedDriver::the().calls, expected);
  EXPECT_EQ(listener->sampleTimes, (std::vector<double>{0, 512, 1024}));
  EXPECT_EQ(listener->received, std::vector<float>(1024, 0.25f));
}

TEST_F(DeviceIOLoopTest, ProducersAreMixedAndOnlyTheNeededOperationsRun) {
  auto a = std::make_shared<ConstantPlayer>(0.5f);
  auto b = std::make_shared<ConstantPlayer>(0.125f);
  loop_.setClients({a, b});
  loop_.start();
  clock_.advance(kPeriod / 2);
  EXPECT_EQ(ScriptedDriver::the().lastMix, std::vector<float>(1024, 0.625f));
  for (const auto& call : ScriptedDriver::the().calls) EXPECT_NE(call.rfind("do read", 0), 0u) << call;

  ScriptedDriver::the().calls.clear();
  auto listener = std::make_shared<Listener>();
  loop_.setClients({listener});
  clock_.advance(kPeriod);
  for (const auto& call : ScriptedDriver::the().calls) EXPECT_NE(call.rfind("do rite", 0), 0u) << call;
  EXPECT_EQ(a->calls, 1);
}

TEST_F(DeviceIOLoopTest, NothingRunsAfterStopOrWhileTheDriverIsStopped) {
  auto player = std::make_shared<ConstantPlayer>(0.5f);
  loop_.setClients({player});
  ScriptedDriver::the().running = false;
  loop_.start();
  clock_.advance(5 * kPeriod);
  EXPECT_EQ(player->calls, 0);
  ScriptedDriver::the().running = true;
  ScriptedDriver::the().anchor = clock_.now();
  clock_.advance(3 * kPeriod);
  EXPECT_GE(player->calls, 2);
  loop_.stop();
  EXPECT_FALSE(loop_.running());
  const int calls = player->calls;
  clock_.advance(10 * kPeriod);
  EXPECT_EQ(player->calls, calls);
  EXPECT_EQ(clock_.activityCount(), 0u);
}

TEST_F(DeviceIOLoopTest, OneSecondOfVirtualTimeRunsAtTheDevicesRate) {
  auto listener = std::make_shared<Listener>();
  loop_.setClients({listener});
  loop_.start();
  clock_.advance(1'000'000'000);
  // 48000 frames a second in 512-frame periods: 93.75, so 94 cycles from 0.
  EXPECT_EQ(listener->sampleTimes.size(), 94u);
  EXPECT_EQ(listener->sampleTimes.back(), 93.0 * 512);
}

// A clock whose one activity runs only when the test says, at the time it
// says: a thread the machine held back wakes late.
class HeldBackClock : public AudioClock {
 public:
  HostTime now() const override { return now_; }
  std::unique_ptr<PacedActivity> startPaced(std::string, HostTime, Cycle cycle) override {
    cycle_ = std::move(cycle);
    struct Handle : PacedActivity {
      explicit Handle(HeldBackClock& clock) : clock(clock) {}
      void stop() override { clock.cycle_ = nullptr; }
      bool stopWithin(std::chrono::nanoseconds) override {
        stop();
        return true;
      }
      bool returned() const override { return !clock.cycle_; }
      HeldBackClock& clock;
    };
    return std::make_unique<Handle>(*this);
  }
  void wakeAt(HostTime time) {
    now_ = time;
    if (cycle_) cycle_(time);
  }

 private:
  HostTime now_ = 1'000'000'000;
  Cycle cycle_;
};

TEST(DeviceIOLoopHeldBackTest, PeriodsMissedWhileHeldBackRunInTurnUpToALimit) {
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  HeldBackClock clock;
  ScriptedDriver& d = ScriptedDriver::the();
  d = ScriptedDriver{};
  d.clock = &clock;
  d.anchor = clock.now();
  DriverInterface table = makeInterface();
  DriverInterface* pointer = &table;
  DeviceIOLoop loop(&pointer, 2, clock);
  auto player = std::make_shared<ConstantPlayer>(0.5f);
  auto listener = std::make_shared<Listener>();
  loop.setClients({player, listener});
  loop.start();

  clock.wakeAt(d.anchor + 1000);
  clock.wakeAt(d.anchor + kPeriod + 1000);
  clock.wakeAt(d.anchor + 4 * kPeriod + 1000);  // two periods late
  EXPECT_EQ(listener->sampleTimes, (std::vector<double>{0, 512, 1024, 1536, 2048}));
  EXPECT_EQ(player->calls, 5) << "every period's mix reaches the driver";
  log::drainRealtime();
  EXPECT_EQ(logs->messages(), std::vector<std::string>{"I/O thread woke 21.3 ms late: made up 2 of 2 periods"});

  // Held back for a hundred periods: only the last ones are made up.
  clock.wakeAt(d.anchor + 104 * kPeriod + 1000);
  ASSERT_EQ(listener->sampleTimes.size(), 5u + DeviceIOLoop::kMaxCatchUpPeriods + 1);
  EXPECT_EQ(listener->sampleTimes[5], (104.0 - DeviceIOLoop::kMaxCatchUpPeriods) * 512);
  EXPECT_EQ(listener->sampleTimes.back(), 104.0 * 512);
  const auto rites = std::count_if(d.calls.begin(), d.calls.end(), [](const std::string& c) {
    return c.rfind("do rite", 0) == 0;
  });
  EXPECT_EQ(rites, static_cast<long>(listener->sampleTimes.size()));
  log::drainRealtime();
  ASSERT_EQ(logs->messages().size(), 2u);
  EXPECT_EQ(logs->messages()[1], "I/O thread woke 1056.0 ms late: made up 16 of 99 periods");
  loop.stop();
  log::setSink(nullptr);
}

}  // namespace
}  // namespace pelorin::sim
