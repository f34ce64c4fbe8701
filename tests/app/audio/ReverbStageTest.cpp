/*
 * Tests ReverbStage from set-up to rendering, mostly with a fake unit that records what it is
 * given. A registry supplies the unit, setUp() creates and configures it, and render() then runs
 * it in place over the caller's samples. Without a unit, rendering leaves the samples alone.
 * Failures are checked through the log, whose sink is shared by the whole process and has to be
 * reset after each use.
 */
#include "ReverbStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FakeEffectUnit.h"
#include "ReverbUnit.h"
#include "log/Logger.h"

namespace pelorin::audio {
namespace {

using testing::FakeEffectUnit;
using units::ComponentRegistry;

const units::ComponentDescription kReverb{units::kEffectType, units::kReverbSubtype, units::kSystemManufacturer};

// Redirects the log for as long as the object lives, so it is declared before the calls whose
// messages a test looks for. The destructor resets the sink so that later tests do not write to
// it.
struct Capture {
  std::shared_ptr<log::CaptureSink> sink = std::make_shared<log::CaptureSink>();
  Capture() { log::setSink(sink); }
  ~Capture() { log::setSink(nullptr); }
};

std::vector<float> ramp(std::size_t n, float scale) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = scale * float(i % 97) / 97.0f;
  return v;
}

// A reverb component whose instances are fake units; `fake` is the last one made.
void addFakeReverb(ComponentRegistry& registry, FakeEffectUnit*& fake) {
  // The factory keeps a reference to the caller's pointer, which must therefore outlive its calls.
  // The pointer stays null until setUp() asks for a unit.
  registry.add({kReverb, "Fake", "Test", "fake"}, [&fake] {
    auto unit = std::make_unique<FakeEffectUnit>();
    // Ownership moves on with the return value; this raw pointer is valid only while the new owner
    // keeps the unit.
    fake = unit.get();
    return ComponentRegistry::UnitResult(std::move(unit));
  });
}

TEST(ReverbStage, PlateParametersAreAppliedInOrder) {
  ComponentRegistry registry;
  FakeEffectUnit* fake = nullptr;
  addFakeReverb(registry, fake);
  ReverbStage stage(registry);
  ASSERT_TRUE(stage.setUp(48000, 15, SpatialEnvironment::largeHall));
  EXPECT_EQ(fake->inputFormat().sampleRate, 48000);
  EXPECT_EQ(fake->maximumFramesPerSlice(), 4096u);
  // setUp() has already written a full set of parameters; without this they would stand before the
  // ones under test.
  fake->parameterWrites.clear();
  stage.applyParameters(33, SpatialEnvironment::plate);
  // Comparing a vector of pairs checks order as well as values. The mix argument arrives unchanged
  // as parameter 0; the other five come from the room, and are the same when the next test passes
  // a mix of 40.
  const std::vector<std::pair<units::ParameterId, float>> expected = {
      {0, 33.0f}, {4, 1.0f}, {5, 0.8f}, {2, 0.001f}, {3, 0.008f}, {1, -2.0f}};
  EXPECT_EQ(fake->parameterWrites, expected);
}

// Calls `seen` with each log record as it is written.
struct WatchingSink : log::Sink {
  explicit WatchingSink(std::function<void(const log::Record&)> seen) : seen(std::move(seen)) {}
  void write(const log::Record& record) override { seen(record); }
  std::function<void(const log::Record&)> seen;
};

TEST(ReverbStage, SetUpAppliesTheRoomBeforeTheUnitRunsOrIsReported) {
  ComponentRegistry registry;
  FakeEffectUnit* fake = nullptr;
  addFakeReverb(registry, fake);
  ReverbStage stage(registry);
  // Starts at 0, so the size check below fails if the report never comes.
  std::size_t writesWhenReported = 0;
  bool readyWhenReported = true;
  // The sink runs inside setUp(), at the moment of the report, and so sees how far set-up has got
  // by then.
  log::setSink(std::make_shared<WatchingSink>([&](const log::Record& record) {
    if (record.message != "Reverb AudioUnit initialized with render callback") return;
    writesWhenReported = fake->parameterWrites.size();
    readyWhenReported = stage.isReady();
  }));
  const bool ready = stage.setUp(48000, 40, SpatialEnvironment::plate);
  // Must come before the ASSERT, which can leave the test early: the sink refers to local
  // variables that would be gone by then.
  log::setSink(nullptr);
  ASSERT_TRUE(ready);
  const std::vector<std::pair<units::ParameterId, float>> expected = {
      {0, 40.0f}, {4, 1.0f}, {5, 0.8f}, {2, 0.001f}, {3, 0.008f}, {1, -2.0f}};
  EXPECT_EQ(fake->parameterWrites, expected);
  EXPECT_EQ(writesWhenReported, expected.size()) << "the parameters come before the report";
  EXPECT_TRUE(readyWhenReported);
}

TEST(ReverbStage, MissingComponentLeavesAudioUnchanged) {
  Capture capture;
  ComponentRegistry empty;
  ReverbStage stage(empty);
  EXPECT_FALSE(stage.setUp(48000, 15, SpatialEnvironment::largeHall));
  EXPECT_TRUE(capture.sink->contains("MatrixReverb component not found"));
  EXPECT_FALSE(stage.isReady());
  stage.applyParameters(100, SpatialEnvironment::cathedral);  // nothing to apply to
  const auto in = ramp(512, 1.0f);
  auto left = in, right = in;
  stage.render(left.data(), right.data(), 512, {});
  EXPECT_EQ(left, in);
  EXPECT_EQ(right, in);
}

TEST(ReverbStage, SetUpFailuresAreLoggedAndLeaveNoUnit) {
  Capture capture;
  ComponentRegistry registry;
  registry.add({kReverb, "Broken", "Test", "broken"},
               [] { return ComponentRegistry::UnitResult(std::unexpected(units::Status::instantiationFailed)); });
  EXPECT_FALSE(ReverbStage(registry).setUp(48000, 15, SpatialEnvironment::largeHall));
  EXPECT_TRUE(capture.sink->contains("Failed to create MatrixReverb AU: -9"));

  ComponentRegistry failing;
  failing.add({kReverb, "Fails", "Test", "fails"}, [] {
    auto unit = std::make_unique<FakeEffectUnit>();
    // Here the unit is created and fails only afterwards, so the null check below shows that the
    // stage lets go of a unit it could not start.
    unit->failInitialize = true;
    return ComponentRegistry::UnitResult(std::move(unit));
  });
  ReverbStage stage(failing);
  EXPECT_FALSE(stage.setUp(48000, 15, SpatialEnvironment::largeHall));
  EXPECT_TRUE(capture.sink->contains("Failed to initialize reverb AU: -5"));
  EXPECT_EQ(stage.unit(), nullptr);
}

TEST(ReverbStage, RealReverbRunsInPlace) {
  Capture capture;
  ComponentRegistry registry;
  ComponentRegistry::addBuiltIns(registry);
  ReverbStage stage(registry);
  ASSERT_TRUE(stage.setUp(48000, 15, SpatialEnvironment::largeHall));
  EXPECT_TRUE(capture.sink->contains("Reverb AudioUnit initialized with render callback"));

  const auto in = ramp(4096, 0.5f);
  // A mix of 0 is fully dry, so the output must equal the input.
  stage.applyParameters(0, SpatialEnvironment::cathedral);
  auto left = in, right = in;
  stage.render(left.data(), right.data(), 4096, {});
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(left[i], in[i], 1e-6);

  stage.applyParameters(100, SpatialEnvironment::cathedral);
  std::vector<float> l(512, 0.0f), r(512, 0.0f);
  l[0] = r[0] = 1.0f;
  // Rendering is in place, so each pass takes the output of the one before as its input; the
  // energy is that of the fourth pass.
  for (int block = 0; block < 4; ++block) stage.render(l.data(), r.data(), 512, {});
  float energy = 0;
  for (float x : l) energy += x * x;
  EXPECT_GT(energy, 0.0f);  // the tail rings on after the impulse
}

TEST(ReverbStage, TheRenderPathsCallRunsTheUnitOverItsBlockAtItsTimeStamp) {
  ComponentRegistry registry;
  FakeEffectUnit* fake = nullptr;
  addFakeReverb(registry, fake);
  ReverbStage stage(registry);
  // Calls go through the interface the renderer uses, whose render() takes a time stamp, an input
  // context and a buffer list.
  ReverbRenderStage& asRendered = stage;
  std::vector<float> left(256, 0.5f), right(256, -0.25f);
  const ReverbInputContext block{left.data(), right.data(), 256};
  sim::AudioBufferList buffers;
  asRendered.render({1024.0, 77, 1.0}, block, buffers);  // no unit yet: nothing happens
  EXPECT_EQ(left[0], 0.5f);

  ASSERT_TRUE(stage.setUp(48000, 15, SpatialEnvironment::largeHall));
  fake->gain = 2.0f;
  // Makes room beforehand, so that noting a time stamp during the render call needs no allocation.
  fake->sampleTimes.reserve(4);
  asRendered.render({1024.0, 77, 1.0}, block, buffers);
  EXPECT_EQ(fake->sampleTimes, std::vector<double>{1024.0});
  EXPECT_EQ(left[255], 1.0f);  // rendered in place over the render path's buffers
  EXPECT_EQ(right[0], -0.5f);
}

TEST(ReverbStage, InputCallbackHandsOnlyTheBlockItHas) {
  ComponentRegistry registry;
  ReverbStage stage(registry);
  // The callback reads the context the render step sets; drive it the same way.
  std::vector<float> left{1, 2, 3, 4}, right{5, 6, 7, 8};
  std::vector<float> a(8, -1.0f), b(8, -1.0f);
  // The list asks for 8 frames but the context below holds 4. Only those are copied, and the other
  // places keep their -1.
  auto list = units::AudioBufferList::stereo(a.data(), b.data(), 8);
  stage.inputContext() = {left.data(), right.data(), 4};
  EXPECT_EQ(ReverbStage::inputCallback(&stage, nullptr, nullptr, 0, 8, &list), units::Status::ok);
  EXPECT_EQ(a, (std::vector<float>{1, 2, 3, 4, -1, -1, -1, -1}));
  EXPECT_EQ(b[3], 8.0f);
  // A null list is accepted and still reports success.
  EXPECT_EQ(ReverbStage::inputCallback(&stage, nullptr, nullptr, 0, 8, nullptr), units::Status::ok);
}

}  // namespace
}  // namespace pelorin::audio
