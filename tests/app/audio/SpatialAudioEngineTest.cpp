/*
 * Tests SpatialAudioEngine as the holder of the reverb settings and, together with ReverbStage, as
 * their source for the audio side. A setter reaches the outside in two ways: a Qt signal when the
 * value differs, and the parameter callback on each call. The later tests connect that callback to
 * ReverbStage::applyParameters, as the audio engine does, and look at what reaches the effect unit
 * or the samples.
 */
#include "SpatialAudioEngine.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "FakeEffectUnit.h"
#include "ReverbStage.h"

namespace pelorin::audio {
namespace {

using testing::FakeEffectUnit;

TEST(SpatialAudioEngine, DefaultsAndNotificationRules) {
  SpatialAudioEngine model;
  EXPECT_FALSE(model.isEnabled());
  EXPECT_EQ(model.environment(), SpatialEnvironment::largeHall);
  EXPECT_EQ(model.environmentText(), QString("Auditorio grande"));
  EXPECT_EQ(model.dryWetMix(), 15.0f);

  int calls = 0;
  // Storing the callback is itself a notified change, but it doesn't call the callback: calls
  // still counts from 0 afterwards.
  QSignalSpy callbackSet(&model, &SpatialAudioEngine::onParametersChangedChanged);
  model.setOnParametersChanged([&] { ++calls; });
  EXPECT_EQ(callbackSet.count(), 1);
  QSignalSpy enabled(&model, &SpatialAudioEngine::isEnabledChanged);
  QSignalSpy room(&model, &SpatialAudioEngine::environmentChanged);
  QSignalSpy mix(&model, &SpatialAudioEngine::dryWetMixChanged);

  model.setEnabled(false);
  model.setEnvironment(SpatialEnvironment::largeHall);
  model.setDryWetMix(15);
  EXPECT_EQ(enabled.count() + room.count() + mix.count(), 0);  // equal values: no notification
  EXPECT_EQ(calls, 3);                                         // but the callback every time

  model.setEnabled(true);
  model.setEnvironment(SpatialEnvironment::plate);
  model.setDryWetMix(140);  // not clamped here
  EXPECT_EQ(enabled.count(), 1);
  EXPECT_EQ(room.count(), 1);
  EXPECT_EQ(mix.count(), 1);
  EXPECT_EQ(model.dryWetMix(), 140.0f);
  // applyBypass runs the callback as well: 3 calls from the equal values, 3 from the changed ones
  // and this one make 7.
  model.applyBypass();
  EXPECT_EQ(calls, 7);
}

// The audio engine's wiring: the callback re-applies the reverb parameters.
TEST(SpatialAudioEngine, SameRoomAgainReappliesAllSixParametersSilently) {
  units::ComponentRegistry registry;
  FakeEffectUnit* fake = nullptr;
  // The factory keeps a raw pointer to the unit it hands over. It is set once setUp has created
  // the unit, and it may be used only while the stage keeps that unit.
  registry.add({{units::kEffectType, units::kReverbSubtype, units::kSystemManufacturer}, "Fake", "Test", "fake"}, [&] {
    auto unit = std::make_unique<FakeEffectUnit>();
    fake = unit.get();
    return units::ComponentRegistry::UnitResult(std::move(unit));
  });
  ReverbStage stage(registry);
  ASSERT_TRUE(stage.setUp(48000, 15, SpatialEnvironment::largeHall));
  SpatialAudioEngine model;
  model.setOnParametersChanged([&] { stage.applyParameters(model.dryWetMix(), model.environment()); });
  QSignalSpy room(&model, &SpatialAudioEngine::environmentChanged);
  // Drops the writes made during setUp, so that the list holds just those caused by the setter
  // below.
  fake->parameterWrites.clear();
  model.setEnvironment(SpatialEnvironment::largeHall);
  EXPECT_EQ(room.count(), 0);
  // Pairs of parameter id and value in the order of writing, which the comparison checks too. The
  // mix of 15 comes first, then the large hall's values: decay 4.0 and 2.0, delays 0.012 and 0.08,
  // gain 0.
  const std::vector<std::pair<units::ParameterId, float>> expected = {
      {0, 15.0f}, {4, 4.0f}, {5, 2.0f}, {2, 0.012f}, {3, 0.08f}, {1, 0.0f}};
  EXPECT_EQ(fake->parameterWrites, expected);
}

// The render path runs the stage whenever the switch is on; without the
// reverb component that must leave the block as it was. With the component
// the same toggling is heard, so the comparison can tell.
TEST(SpatialAudioEngine, WithoutTheReverbComponentTogglingChangesNothingAudible) {
  units::ComponentRegistry none;
  units::ComponentRegistry builtIns;
  units::ComponentRegistry::addBuiltIns(builtIns);
  for (const bool withComponent : {false, true}) {
    SCOPED_TRACE(withComponent ? "with the component" : "without it");
    ReverbStage stage(withComponent ? builtIns : none);
    stage.setUp(48000, 15, SpatialEnvironment::largeHall);
    EXPECT_EQ(stage.isReady(), withComponent);
    SpatialAudioEngine model;
    model.setOnParametersChanged([&] { stage.applyParameters(model.dryWetMix(), model.environment()); });
    std::vector<float> left(256, 0.3f), right(256, -0.3f);
    // The first pass changes the room; later passes set the same one, yet still re-apply the
    // parameters through the callback. Rendering happens only while switched on, so two blocks of
    // 256 frames pass through the stage.
    for (bool on : {true, false, true}) {
      model.setEnabled(on);
      model.setEnvironment(SpatialEnvironment::cathedral);
      if (on) stage.render(left.data(), right.data(), 256, {});
    }
    // Compared exactly: without the component not even a rounding difference is allowed.
    const bool unchanged = left == std::vector<float>(256, 0.3f) && right == std::vector<float>(256, -0.3f);
    EXPECT_EQ(unchanged, !withComponent);
  }
}

}  // namespace
}  // namespace pelorin::audio
