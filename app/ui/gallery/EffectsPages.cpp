#include "EffectsPages.h"

#include <QTimer>
#include <cmath>
#include <random>

#include "AUHostManager.h"
#include "Equalizer.h"
#include "SpatialAudioEngine.h"
#include "SpectrumAnalyzer.h"
#include "StereoEqualizer.h"
#include "UnitParameterModel.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui::gallery {
namespace {

const QUrl kPage("qrc:/Pelorin/Gallery/EffectPanelPage.qml");

// A unit that only shows controls: sliders in Hz (on a log scale), dB, ms,
// percent and whole steps, one with a long name, a switch and a menu.
class PictureUnit : public units::EffectUnit {
 public:
  // The ids count up from 0 in list order, because parameter() uses an id as an index into this
  // list.
  std::vector<units::ParameterInfo> parameters() const override {
    // On the logarithmic slider 16200 sits near 0.97 of the way from 4.8 to 21600; a linear one
    // would put it at 0.75.
    units::ParameterInfo cutoff{0, "cutoff", "Cutoff Frequency", 4.8f, 21600, 16200};
    cutoff.unit = "Hz";
    cutoff.logarithmic = true;
    units::ParameterInfo gain{1, "gain", "Output Gain", -24, 12, -3.5f};
    gain.unit = "dB";
    units::ParameterInfo attack{2, "attack", "Attack Time Before The Envelope Follower Reacts", 0.1f, 500, 20};
    attack.unit = "ms";
    attack.logarithmic = true;
    // A percentage takes its decimals from the range, so a span of 100 gives "35 %" with none.
    units::ParameterInfo mix{3, "mix", "Mix", 0, 100, 35};
    mix.unit = "%";
    // The slider snaps by 1/3 here, and the value 2 sits at the first step.
    units::ParameterInfo stages{4, "stages", "Stages", 1, 4, 2};
    stages.integer = true;
    units::ParameterInfo hold{5, "hold", "Hold", 0, 1, 1};
    hold.toggled = true;
    units::ParameterInfo mode{6, "mode", "Mode", 0, 2, 1};
    mode.integer = mode.enumeration = true;
    mode.valueNames = {{0, "Soft"}, {1, "Warm"}, {2, "Hard"}};
    return {cutoff, gain, attack, mix, stages, hold, mode};
  }
  // Reports success but stores nothing, so a control reads its default again after an edit.
  units::Status setParameter(units::ParameterId, units::Scope, std::uint32_t, float, std::uint32_t) override {
    return units::Status::ok;
  }
  // The id has to be 0 to 6, as at() throws for one beyond the list.
  std::expected<float, units::Status> parameter(units::ParameterId id) const override {
    return parameters().at(id).defaultValue;
  }

 protected:
  units::Status allocate() override { return units::Status::ok; }
  void deallocate() override {}
  units::Status process(const float* const* in, float* const* out, std::uint32_t frames,
                        const units::AudioTimeStamp&) noexcept override {
    for (std::uint32_t c = 0; c < channels(); ++c)
      for (std::uint32_t i = 0; i < frames; ++i) out[c][i] = in[c][i];
    return units::Status::ok;
  }
};

// Feeds 48 blocks of 4096 samples, about 4.1 seconds at 48 kHz, through the analyzer before
// publishing, so the panel has a settled spectrum to draw.
audio::SpectrumAnalyzer* analyzerWithMusic(QObject& owner) {
  auto* analyzer = new audio::SpectrumAnalyzer(4096, &owner);
  // The fixed seed repeats the same noise on each run, which keeps the pictures comparable.
  std::mt19937 noise(11);
  std::normal_distribution<float> gauss(0.0f, 0.05f);
  std::vector<float> block(4096);
  // Counts on across blocks, so the tones have no jump at a block's edge that would smear the
  // spectrum.
  std::size_t t = 0;
  for (int b = 0; b < 48; ++b) {
    for (float& s : block) {
      const double time = double(t++) / 48000.0;
      // The three tones together reach at most 0.83, which leaves some room below full scale for
      // the noise.
      s = float(0.5 * std::sin(2 * M_PI * 80 * time) + 0.25 * std::sin(2 * M_PI * 440 * time) +
                0.08 * std::sin(2 * M_PI * 3000 * time)) + gauss(noise);
    }
    analyzer->process(block.data(), std::uint32_t(block.size()));
  }
  analyzer->publish();
  return analyzer;
}

QVariantMap expertPage(QObject& owner) {
  auto* eq = new audio::Equalizer(&owner);
  const double gains[] = {5, 3.5, 1, -2, -4, 0, 2.5, 4, 6, 3};
  // The table holds ten gains, so the equalizer must not have more bands than that.
  for (int i = 0; i < eq->bandCount(); ++i) eq->setGain(i, gains[i]);
  // Taken after the gains are set, because putting this copy back would otherwise undo them. The
  // edits below need at least eight bands.
  auto bands = eq->bands();
  bands[3].bypass = true;
  bands[7].filterType = audio::FilterType::highShelf;
  eq->setBands(bands);
  eq->setGlobalGain(-1.5);
  return {{"panel", "expert"},
          {"model", QVariant::fromValue<QObject*>(eq)},
          {"analyzer", QVariant::fromValue<QObject*>(analyzerWithMusic(owner))}};
}

QVariantMap spatialPage(QObject& owner, bool on) {
  auto* settings = new audio::SpatialAudioEngine(&owner);
  settings->setEnabled(on);
  // Set for the off page too, so the two spatial pages differ only in the switch.
  settings->setDryWetMix(32.4f);
  return {{"panel", "spatial"}, {"model", QVariant::fromValue<QObject*>(settings)}};
}

QVariantMap stereoPage(QObject& owner, bool stereo) {
  auto* eq = new audio::StereoEqualizer(&owner);
  eq->setStereoMode(stereo);
  const double left[] = {6, 4, 2, 0, -3, -6, 0, 3, 9, 12};
  for (int i = 0; i < 10; ++i) {
    eq->setGain(i, audio::StereoChannel::left, left[i]);
    // The right curve is the left one reversed, negated and halved: band 0 gets -12 / 2 = -6 and
    // band 9 gets -6 / 2 = -3, so the channels are easy to tell apart.
    eq->setGain(i, audio::StereoChannel::right, -left[9 - i] / 2);
  }
  return {{"panel", "stereo"}, {"model", QVariant::fromValue<QObject*>(eq)}};
}

// A host with two units loaded (the second bypassed), or none; after a
// load that failed when `failed`.
QVariantMap chainPage(QObject& owner, bool withUnits, bool picker, bool failed = false) {
  // Made at the first chain page and kept until the process ends, since the host of each chain
  // page is given this same registry.
  static units::ComponentRegistry* registry = [] {
    auto* r = new units::ComponentRegistry();
    auto make = [] { return units::ComponentRegistry::UnitResult(std::make_unique<PictureUnit>()); };
    r->add({{units::kEffectType, 1, 1}, "Tape Saturator", "North Bench", "tape"}, make);
    r->add({{units::kEffectType, 2, 1}, "Plate Echo", "North Bench", "echo"}, make);
    r->add({{units::kEffectType, 3, 2}, "Stereo Widener", "Vela Audio", "wide"}, make);
    r->add({{units::kEffectType, 4, 2}, "Bus Compressor", "Vela Audio", "comp"}, make);
    // This maker returns an error instead of a unit. The failed page loads entry 4 of the
    // available components, which has to be this one.
    r->add({{units::kEffectType, 5, 2}, "Vintage Spring Reverb Tank", "Vela Audio", "spring"},
           [] { return units::ComponentRegistry::UnitResult(std::unexpected(units::Status::instantiationFailed)); });
    return r;
  }();
  static ManualMainQueue queue;
  // Work handed to the third argument runs at once on the calling thread, while tasks for the main
  // queue wait for runPending().
  auto* host = new audio::AUHostManager(*registry, queue, [](std::function<void()> task) { task(); }, &owner);
  if (withUnits) {
    host->loadUnit(host->availableComponents()[0], [](auto) {});
    host->loadUnit(host->availableComponents()[1], [](auto) {});
    // Both loads must have landed before the next line, which bypasses the unit at index 1.
    queue.runPending();
    host->toggleBypass(1);
  }
  if (failed) {
    // The failure is announced once the page's view is there to hear it.
    host->loadUnit(host->availableComponents()[4], [](auto) {});
    // Fires on a later turn of the event loop, and is dropped if the owner is destroyed first.
    QTimer::singleShot(0, &owner, [] { queue.runPending(); });
  }
  return {{"panel", "chain"}, {"model", QVariant::fromValue<QObject*>(host)}, {"showPicker", picker}};
}

QVariantMap unitPage(QObject& owner) {
  // The model shares ownership of the unit, so nothing else has to keep it alive.
  auto* parameters = new UnitParameterModel(std::make_shared<PictureUnit>(), &owner);
  return {{"panel", "unit"}, {"model", QVariant::fromValue<QObject*>(parameters)}};
}

}  // namespace

// The lambdas fix each builder's switches; no model exists until a page's function is called.
std::vector<Page> effectsPages() {
  return {
      {"effects-expert", kPage, expertPage},
      {"effects-spatial-off", kPage, [](QObject& o) { return spatialPage(o, false); }},
      {"effects-spatial-on", kPage, [](QObject& o) { return spatialPage(o, true); }},
      {"effects-stereo-mono", kPage, [](QObject& o) { return stereoPage(o, false); }},
      {"effects-stereo-split", kPage, [](QObject& o) { return stereoPage(o, true); }},
      {"effects-chain-empty", kPage, [](QObject& o) { return chainPage(o, false, false); }},
      {"effects-chain-units", kPage, [](QObject& o) { return chainPage(o, true, false); }},
      {"effects-chain-picker", kPage, [](QObject& o) { return chainPage(o, true, true); }},
      {"effects-chain-failed", kPage, [](QObject& o) { return chainPage(o, true, true, true); }},
      {"effects-unit-window", kPage, unitPage},
  };
}

}  // namespace pelorin::ui::gallery
