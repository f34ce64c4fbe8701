// Runs the fixture plug-ins of tests/fixtures/lv2 (LV2_PATH points at them).
#include "Lv2EffectUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

namespace pelorin::units {
namespace {

constexpr const char* kStereo = "urn:pelorin:test:gain";
constexpr const char* kMono = "urn:pelorin:test:mono-gain";
constexpr const char* kBroken = "urn:pelorin:test:broken";
constexpr const char* kSwitches = "urn:pelorin:test:switches";
constexpr const char* kLowpass = "urn:pelorin:test:lowpass";
constexpr const char* kMonoToStereo = "urn:pelorin:test:mono-to-stereo";

// Port indices of the lowpass fixture.
enum LowpassPort : ParameterId { kCutoff, kLevel, kDepth, kMix, kStages, kReference, kSpread };

struct Source {
  std::vector<float> left, right;
  static Status callback(void* context, RenderFlags*, const AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                         AudioBufferList* data) {
    auto* self = static_cast<Source*>(context);
    std::memcpy(data->buffers[0].data, self->left.data(), frames * 4u);
    if (data->count > 1) std::memcpy(data->buffers[1].data, self->right.data(), frames * 4u);
    return Status::ok;
  }
};

std::unique_ptr<Lv2EffectUnit> make(const std::shared_ptr<Lv2World>& world, const char* uri) {
  auto unit = Lv2EffectUnit::create(world, uri);
  EXPECT_TRUE(unit.has_value()) << uri;
  return unit ? std::move(*unit) : nullptr;
}

Status configure(EffectUnit& unit, Source& source, double rate = 48000, std::uint32_t channels = 2) {
  unit.setStreamFormat(Scope::input, 0, StreamFormat::planarFloat(rate, channels));
  unit.setStreamFormat(Scope::output, 0, StreamFormat::planarFloat(rate, channels));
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

// The amplitude of `frequency` in `samples` at 48 kHz (whole cycles give the exact value).
double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency) {
  double a = 0, b = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const double phase = 2 * M_PI * frequency * double(i) / 48000.0;
    a += samples[i] * std::sin(phase);
    b += samples[i] * std::cos(phase);
  }
  return 2.0 / double(count) * std::hypot(a, b);
}

const ParameterInfo& byId(const std::vector<ParameterInfo>& params, ParameterId id) {
  for (const auto& p : params)
    if (p.id == id) return p;
  static const ParameterInfo none{};
  ADD_FAILURE() << "no parameter " << id;
  return none;
}

TEST_F(Lv2EffectUnitTest, CatalogListsOnlyTheEffectsThisHostCanRunWithTheirMakers) {
  const auto plugins = world->effects();
  std::vector<std::string> uris;
  for (const auto& p : plugins) uris.push_back(p.uri);
  std::sort(uris.begin(), uris.end());
  // Not the instrument, the generator, the oscillator, the plug-in that needs
  // a worker, nor the one with two inputs and one output.
  EXPECT_EQ(uris, (std::vector<std::string>{"urn:pelorin:test:broken", kStereo, kLowpass, kMono, kMonoToStereo,
                                             kSwitches}));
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

// What a plug-in gives that is not a number (here a gain past the float
// range, or a non-number fed in) leaves the unit as silence, so that no
// filter or reverb after it keeps it in its state: at any frame of the
// block, the first and the last included.
TEST_F(Lv2EffectUnitTest, SamplesThatAreNoNumbersLeaveTheUnitAsSilence) {
  auto unit = make(world, kStereo);
  ASSERT_TRUE(unit);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  source.right[0] = nan;
  source.left[1] = nan;
  source.left[2] = 3e38f;
  source.right[3] = -std::numeric_limits<float>::infinity();
  source.left[7] = std::numeric_limits<float>::infinity();
  source.right[7] = nan;
  ASSERT_EQ(configure(*unit, source), Status::ok);
  ASSERT_EQ(unit->setParameter(0, Scope::global, 0, 4.0f), Status::ok);
  render(*unit, 8);
  const std::vector<float> expectedLeft = {1, 0, 0, 1, 1, 1, 1, 0};
  const std::vector<float> expectedRight = {0, -2, -2, 0, -2, -2, -2, 0};
  EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 8), expectedLeft);
  EXPECT_EQ(std::vector<float>(right.begin(), right.begin() + 8), expectedRight);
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

TEST_F(Lv2EffectUnitTest, PluginsThatAreNoEffectsOrCannotBeFedAreRefused) {
  const std::pair<const char*, Status> cases[] = {
      {"urn:pelorin:test:missing", Status::componentNotFound},
      {"urn:pelorin:test:instrument", Status::formatNotSupported},  // no audio input, an instrument
      {"urn:pelorin:test:generator", Status::formatNotSupported},   // stereo ports, but a generator
      {"urn:pelorin:test:oscillator", Status::formatNotSupported},  // a kind of generator
      {"urn:pelorin:test:sidechain", Status::formatNotSupported},   // two inputs, one output
      {"urn:pelorin:test:needs-worker", Status::instantiationFailed},
  };
  for (const auto& [uri, status] : cases) {
    SCOPED_TRACE(uri);
    auto unit = Lv2EffectUnit::create(world, uri);
    ASSERT_FALSE(unit.has_value());
    EXPECT_EQ(unit.error(), status);
  }
}

TEST_F(Lv2EffectUnitTest, RateRelativePortsAreInHertzAtTheUnitsRateAndThePluginGetsHertz) {
  auto unit = make(world, kLowpass);
  ASSERT_TRUE(unit);
  ASSERT_EQ(configure(*unit, source), Status::ok);
  const auto params = unit->parameters();
  const ParameterInfo& cutoff = byId(params, kCutoff);
  EXPECT_FLOAT_EQ(cutoff.minimum, 4.8f);
  EXPECT_FLOAT_EQ(cutoff.maximum, 21600.0f);
  EXPECT_FLOAT_EQ(cutoff.defaultValue, 16200.0f);
  EXPECT_EQ(cutoff.unit, "Hz");
  EXPECT_TRUE(cutoff.logarithmic);
  EXPECT_FLOAT_EQ(*unit->parameter(kCutoff), 16200.0f);
  // A default given in Hz (outside the fractional range) is kept as it is.
  EXPECT_FLOAT_EQ(byId(params, kReference).defaultValue, 440.0f);
  EXPECT_FLOAT_EQ(byId(params, kReference).maximum, 19200.0f);

  // A 1 kHz tone passes the filter at its default; at 100 Hz it is 20 dB down.
  const std::uint32_t n = 4096;
  std::vector<float> tone(n);
  for (std::uint32_t i = 0; i < n; ++i) tone[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
  source = {tone, tone};
  render(*unit, n);
  EXPECT_NEAR(20 * std::log10(amplitudeAt(left, 480, 3600, 1000) / 0.5), 0.0, 0.5);
  ASSERT_EQ(unit->setParameter(kCutoff, Scope::global, 0, 100.0f), Status::ok);
  render(*unit, n);
  EXPECT_NEAR(20 * std::log10(amplitudeAt(left, 480, 3600, 1000) / 0.5), -20.0, 1.0);
}

TEST_F(Lv2EffectUnitTest, RateRelativePortsFollowTheRateAndUserValuesKeepTheirHertz) {
  auto unit = make(world, kLowpass);
  ASSERT_TRUE(unit);
  ASSERT_EQ(configure(*unit, source, 96000), Status::ok);
  EXPECT_FLOAT_EQ(*unit->parameter(kCutoff), 32400.0f);  // still at its default
  EXPECT_FLOAT_EQ(byId(unit->parameters(), kCutoff).maximum, 43200.0f);
  ASSERT_EQ(unit->setParameter(kReference, Scope::global, 0, 1000.0f), Status::ok);
  ASSERT_EQ(unit->setParameter(kCutoff, Scope::global, 0, 1e9f), Status::ok);  // clamped to the top
  EXPECT_FLOAT_EQ(*unit->parameter(kCutoff), 43200.0f);

  unit->uninitialize();
  ASSERT_EQ(configure(*unit, source, 44100), Status::ok);
  EXPECT_FLOAT_EQ(*unit->parameter(kReference), 1000.0f);       // a frequency the user chose stays
  EXPECT_FLOAT_EQ(*unit->parameter(kCutoff), 0.45f * 44100.0f);  // within the new range
  EXPECT_FLOAT_EQ(byId(unit->parameters(), kCutoff).defaultValue, 0.3375f * 44100.0f);
}

TEST_F(Lv2EffectUnitTest, ControlsCarryTheirUnitsKindsAndDefaultsWithinTheirRange) {
  auto unit = make(world, kLowpass);
  ASSERT_TRUE(unit);
  const auto params = unit->parameters();
  ASSERT_EQ(params.size(), 7u);
  EXPECT_EQ(byId(params, kLevel).unit, "dB");
  EXPECT_EQ(byId(params, kLevel).name, "Output Level After All The Filter Stages Have Run");
  EXPECT_EQ(byId(params, kMix).unit, "%");
  EXPECT_EQ(byId(params, kSpread).unit, "st");  // a unit the description defines itself
  EXPECT_EQ(byId(params, kDepth).unit, "");
  EXPECT_FALSE(byId(params, kLevel).logarithmic);
  EXPECT_TRUE(byId(params, kStages).integer);
  // The description gives the 0..1 depth a default of 50: the plug-in gets 1.
  EXPECT_EQ(byId(params, kDepth).defaultValue, 1.0f);
  EXPECT_EQ(*unit->parameter(kDepth), 1.0f);
  ASSERT_EQ(configure(*unit, source), Status::ok);
  source = {std::vector<float>(4096, 0.25f), std::vector<float>(4096, 0.25f)};
  render(*unit, 4096);  // a constant passes the low-pass once it has settled
  EXPECT_NEAR(left[4095], 0.25f, 1e-3);
  EXPECT_NEAR(right[4095], 0.25f, 1e-3);
}

TEST_F(Lv2EffectUnitTest, OneInputTwoOutputPluginHearsBothChannelsAndFillsBoth) {
  auto unit = make(world, kMonoToStereo);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->layout(), Lv2AudioLayout::monoToStereo);
  ASSERT_EQ(configure(*unit, source), Status::ok);
  EXPECT_EQ(unit->instanceCount(), 1u);
  render(*unit, 256);
  // Input (0.25 - 0.5) / 2; left is the input, right the input times -0.5.
  EXPECT_FLOAT_EQ(left[0], -0.125f);
  EXPECT_FLOAT_EQ(left[255], -0.125f);
  EXPECT_FLOAT_EQ(right[255], 0.0625f);
  EXPECT_EQ(left[256], 9.0f);

  // A one-channel unit feeds the input alone and keeps the first output.
  auto mono = make(world, kMonoToStereo);
  ASSERT_TRUE(mono);
  ASSERT_EQ(configure(*mono, source, 48000, 1), Status::ok);
  auto list = AudioBufferList::stereo(left.data(), right.data(), 64);
  list.count = 1;
  ASSERT_EQ(mono->render(nullptr, AudioTimeStamp{}, 0, 64, list), Status::ok);
  EXPECT_FLOAT_EQ(left[63], 0.25f);
}

TEST_F(Lv2EffectUnitTest, UnknownPluginIsNotFound) {
  auto unit = Lv2EffectUnit::create(world, "urn:pelorin:test:missing");
  ASSERT_FALSE(unit.has_value());
  EXPECT_EQ(unit.error(), Status::componentNotFound);
}

}  // namespace
}  // namespace pelorin::units
