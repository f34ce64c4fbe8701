// Runs the fixture plug-ins of tests/fixtures/lv2 (LV2_PATH points at them).
#include "Lv2EffectUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pelorin::units {
namespace {

constexpr const char* kStereo = "urn:pelorin:test:gain";
constexpr const char* kMono = "urn:pelorin:test:mono-gain";
constexpr const char* kBroken = "urn:pelorin:test:broken";
constexpr const char* kSwitches = "urn:pelorin:test:switches";

struct Source {
  std::vector<float> left, right;
  static Status callback(void* context, RenderFlags*, const AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                         AudioBufferList* data) {
    auto* self = static_cast<Source*>(context);
    std::memcpy(data->buffers[0].data, self->left.data(), frames * 4u);
    std::memcpy(data->buffers[1].data, self->right.data(), frames * 4u);
    return Status::ok;
  }
};

std::unique_ptr<Lv2EffectUnit> make(const std::shared_ptr<Lv2World>& world, const char* uri) {
  auto unit = Lv2EffectUnit::create(world, uri);
  EXPECT_TRUE(unit.has_value()) << uri;
  return unit ? std::move(*unit) : nullptr;
}

Status configure(EffectUnit& unit, Source& source) {
  unit.setStreamFormat(Scope::input, 0, StreamFormat::planarFloat(48000));
  unit.setStreamFormat(Scope::output, 0, StreamFormat::planarFloat(48000));
  unit.setMaximumFramesPerSlice(4096);
  unit.setInputCallback(&Source::callback, &source);
  return unit.initialize();
}

class Lv2EffectUnitTest : public ::testing::Test {
 protected:
  std::shared_ptr<Lv2World> world = Lv2World::load();
  Source source{std::vector<float>(4096, 0.25f), std::vector<float>(4096, -0.5f)};
  std::vector<float> left = std::vector<float>(4096, 9.0f), right = std::vector<float>(4096, 9.0f);

  void render(EffectUnit& unit, std::uint32_t frames) {
    auto list = AudioBufferList::stereo(left.data(), right.data(), frames);
    ASSERT_EQ(unit.render(nullptr, AudioTimeStamp{}, 0, frames, list), Status::ok);
  }
};

TEST_F(Lv2EffectUnitTest, CatalogListsTheFixturesWithTheirMakers) {
  const auto plugins = world->plugins();
  ASSERT_EQ(plugins.size(), 4u);
  auto byUri = [&](const char* uri) {
    for (const auto& p : plugins)
      if (p.uri == uri) return p;
    return Lv2World::PluginInfo{};
  };
  EXPECT_EQ(byUri(kStereo).name, "Test Stereo Gain");
  EXPECT_EQ(byUri(kStereo).manufacturer, "Pelorin Test Lab");  // from the project
  EXPECT_EQ(byUri(kMono).manufacturer, "Test Author");         // from the author
  EXPECT_EQ(byUri(kBroken).manufacturer, "");
}

TEST_F(Lv2EffectUnitTest, StereoPluginAppliesItsGainControl) {
  auto unit = make(world, kStereo);
  ASSERT_TRUE(unit);
  ASSERT_EQ(configure(*unit, source), Status::ok);
  EXPECT_EQ(unit->instanceCount(), 1u);
  const auto params = unit->parameters();
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].symbol, "gain");
  EXPECT_EQ(params[0].defaultValue, 0.5f);
  render(*unit, 512);
  EXPECT_FLOAT_EQ(left[0], 0.125f);
  EXPECT_FLOAT_EQ(right[511], -0.25f);
  EXPECT_EQ(left[512], 9.0f);  // beyond the block: untouched

  ASSERT_EQ(unit->setParameter(0, Scope::global, 0, 2.0f), Status::ok);
  render(*unit, 4096);
  EXPECT_FLOAT_EQ(left[4095], 0.5f);
  EXPECT_FLOAT_EQ(right[0], -1.0f);
  // Out of range values are clamped to the port's range; audio ports are no parameters.
  EXPECT_EQ(unit->setParameter(0, Scope::global, 0, 100.0f), Status::ok);
  EXPECT_EQ(*unit->parameter(0), 4.0f);
  EXPECT_EQ(unit->setParameter(1, Scope::global, 0, 1.0f), Status::invalidParameter);
}

TEST_F(Lv2EffectUnitTest, ControlPortsSayWhetherTheyAreSwitchesOrMenus) {
  auto gain = make(world, kStereo);
  ASSERT_TRUE(gain);
  const ParameterInfo plain = gain->parameters().at(0);
  EXPECT_FALSE(plain.toggled);
  EXPECT_FALSE(plain.integer);
  EXPECT_FALSE(plain.enumeration);
  EXPECT_TRUE(plain.valueNames.empty());

  auto switches = make(world, kSwitches);
  ASSERT_TRUE(switches);
  const auto params = switches->parameters();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].symbol, "mute");
  EXPECT_TRUE(params[0].toggled);
  EXPECT_FALSE(params[0].enumeration);
  EXPECT_EQ(params[1].symbol, "route");
  EXPECT_TRUE(params[1].integer);
  EXPECT_TRUE(params[1].enumeration);
  // Scale points come sorted by value, whatever order the description gives.
  const std::vector<ParameterValueName> names{{0, "Both"}, {1, "Left"}, {2, "Right"}};
  EXPECT_EQ(params[1].valueNames, names);

  ASSERT_EQ(configure(*switches, source), Status::ok);
  ASSERT_EQ(switches->setParameter(1, Scope::global, 0, 1.0f), Status::ok);  // left only
  render(*switches, 64);
  EXPECT_FLOAT_EQ(left[63], 0.25f);
  EXPECT_FLOAT_EQ(right[0], 0.0f);
  ASSERT_EQ(switches->setParameter(0, Scope::global, 0, 1.0f), Status::ok);  // muted
  render(*switches, 64);
  EXPECT_FLOAT_EQ(left[63], 0.0f);
}

TEST_F(Lv2EffectUnitTest, MonoPluginRunsOneInstancePerChannel) {
  auto unit = make(world, kMono);
  ASSERT_TRUE(unit);
  ASSERT_EQ(configure(*unit, source), Status::ok);
  EXPECT_EQ(unit->instanceCount(), 2u);
  render(*unit, 256);
  EXPECT_FLOAT_EQ(left[255], 0.5f);
  EXPECT_FLOAT_EQ(right[0], -1.0f);
}

TEST_F(Lv2EffectUnitTest, FailedInstantiationFailsInitialisation) {
  auto unit = make(world, kBroken);
  ASSERT_TRUE(unit);
  EXPECT_EQ(configure(*unit, source), Status::initializationFailed);
  EXPECT_FALSE(unit->isInitialized());
  auto list = AudioBufferList::stereo(left.data(), right.data(), 64);
  EXPECT_EQ(unit->render(nullptr, {}, 0, 64, list), Status::uninitialized);
  EXPECT_EQ(left[0], 9.0f);
}

TEST_F(Lv2EffectUnitTest, UnknownPluginIsNotFound) {
  auto unit = Lv2EffectUnit::create(world, "urn:pelorin:test:missing");
  ASSERT_FALSE(unit.has_value());
  EXPECT_EQ(unit.error(), Status::componentNotFound);
}

}  // namespace
}  // namespace pelorin::units
