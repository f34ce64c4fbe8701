// The effect host against the LV2 plug-ins of the Debian packages mda-lv2 and
// swh-lv2 (LV2_PATH points at the system folder; skipped where they are not
// installed): the picker lists no instrument, oscillator or other generator,
// every plug-in it lists loads into the chain and renders, the Glame
// low-pass at its default lets a 1 kHz tone through and its window reads its
// cutoff in Hz, and GVerb (one input, two outputs) makes sound.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <cstdio>
#include <deque>
#include <set>

#include "AUHostManager.h"
#include "UnitParameterModel.h"
#include "queue/ManualMainQueue.h"
#include "../../audio/support/ManualBackground.h"

namespace pelorin::ui {
namespace {

using units::ComponentRegistry;

constexpr std::string_view kMda = "http://drobilla.net/plugins/mda/";
constexpr std::string_view kSwh = "http://plugin.org.uk/swh-plugins/";
constexpr double kRate = 48000;

bool fromThePackages(const units::EffectComponent& c) {
  return c.identifier.starts_with(kMda) || c.identifier.starts_with(kSwh);
}

using pelorin::test::ManualBackground;

const ComponentRegistry& registry() {
  static ComponentRegistry* r = [] {
    auto* made = new ComponentRegistry();
    ComponentRegistry::addLv2Plugins(*made);
    return made;
  }();
  return *r;
}

// What came out of the chain for a tone played into both channels.
struct Take {
  std::vector<float> left, right;
  double amplitude(const std::vector<float>& s, double frequency, std::size_t from) const {
    double a = 0, b = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
      const double phase = 2 * M_PI * frequency * double(i) / kRate;
      a += s[i] * std::sin(phase);
      b += s[i] * std::cos(phase);
    }
    return 2.0 / double(s.size() - from) * std::hypot(a, b);
  }
  static double rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
  }
  bool finite() const {
    for (const auto* s : {&left, &right})
      for (float v : *s)
        if (!std::isfinite(v)) return false;
    return true;
  }
};

class InstalledEffectPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& c : host.availableComponents())
      if (fromThePackages(c)) listed.push_back(c);
    if (listed.empty()) GTEST_SKIP() << "mda-lv2 and swh-lv2 are not installed";
  }
  const units::EffectComponent* find(const std::string& name) const {
    for (const auto& c : listed)
      if (c.name == name) return &c;
    return nullptr;
  }
  // Loads `component` as the chain's only unit; false when it did not load.
  bool load(const units::EffectComponent& component) {
    while (host.unitCount() > 0) host.removeUnit(0);
    bool ok = false;
    host.loadUnit(component, [&](audio::AUHostManager::LoadResult r) { ok = r.has_value(); });
    background.runAll();
    queue.runPending();
    return ok && host.unitCount() == 1;
  }
  // `seconds` of a 1 kHz tone of amplitude 0.5 through the chain, in blocks of 512.
  Take play(double seconds) {
    Take take;
    const auto frames = std::size_t(seconds * kRate);
    std::vector<float> l(512), r(512);
    for (std::size_t done = 0; done < frames; done += 512) {
      for (std::size_t i = 0; i < 512; ++i) l[i] = r[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(done + i) / kRate));
      host.process(l.data(), r.data(), 512);
      take.left.insert(take.left.end(), l.begin(), l.end());
      take.right.insert(take.right.end(), r.begin(), r.end());
    }
    return take;
  }

  ManualMainQueue queue;
  ManualBackground background;
  audio::AUHostManager host{registry(), queue, background.executor()};
  std::vector<units::EffectComponent> listed;
};

TEST_F(InstalledEffectPluginsTest, ThePickerOffersNoInstrumentsOscillatorsOrGenerators) {
  std::set<std::string> names;
  for (const auto& c : listed) names.insert(c.name);
  for (const char* absent : {"MDA Piano", "MDA DX10", "MDA JX10", "MDA ePiano", "MDA TestTone", "MDA BeatBox",
                             "Analogue Oscillator", "Sine + cosine oscillator", "FM Oscillator",
                             "Wave Terrain Oscillator", "Non-bandlimited single-sample impulses"})
    EXPECT_FALSE(names.contains(absent)) << absent;
  // Nor plug-ins whose audio ports the stereo chain cannot feed.
  for (const char* absent : {"SC2", "SC3", "Surround matrix encoder", "Ringmod with two inputs", "Crossfade"})
    EXPECT_FALSE(names.contains(absent)) << absent;
  for (const char* present : {"GVerb", "Plate reverb", "Glame Lowpass Filter", "MDA Ambience", "MDA Combo"})
    EXPECT_TRUE(names.contains(present)) << present;
}

// Each plug-in is judged in a process of its own: some of these plug-ins
// write past their own memory (swh's Hermes Filter does at instantiation, as
// valgrind shows), which would make whichever plug-in comes next misbehave
// now and then, in this test and in the program alike.
TEST_F(InstalledEffectPluginsTest, EveryListedPluginLoadsAndRenders) {
  enum : int { kRendered = 0, kNotLoaded = 2, kNotFinite = 3 };
  std::size_t loaded = 0;
  std::vector<std::string> failures;
  for (const auto& c : listed) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(!load(c) ? kNotLoaded : !play(0.1).finite() ? kNotFinite : kRendered);
    // Loading and 0.1 s of sound take milliseconds: a plug-in that hangs
    // ends the test within seconds (a hang in the host would hang them all).
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      failures.push_back(c.name + " did not end");
      break;
    }
    ASSERT_EQ(ended, child);
    if (!WIFEXITED(status)) {
      failures.push_back(c.name + " crashed the host");
    } else if (WEXITSTATUS(status) == kNotLoaded) {
      failures.push_back(c.name + " did not load");
    } else {
      ++loaded;
      if (WEXITSTATUS(status) != kRendered) failures.push_back(c.name + " played non-finite samples");
    }
  }
  EXPECT_EQ(loaded, listed.size());
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  std::printf("%zu of %zu listed plug-ins of mda-lv2 and swh-lv2 loaded\n", loaded, listed.size());
}

TEST_F(InstalledEffectPluginsTest, GlameLowpassAtItsDefaultPassesAToneAndReadsItsCutoffInHertz) {
  const auto* glame = find("Glame Lowpass Filter");
  ASSERT_NE(glame, nullptr);
  ASSERT_TRUE(load(*glame));
  const Take take = play(0.5);
  const std::size_t settled = take.left.size() / 2;
  EXPECT_NEAR(20 * std::log10(take.amplitude(take.left, 1000, settled) / 0.5), 0.0, 1.0);
  EXPECT_NEAR(20 * std::log10(take.amplitude(take.right, 1000, settled) / 0.5), 0.0, 1.0);

  UnitParameterModel window(host.hostedUnits()[0].audioUnit);
  ASSERT_GE(window.rowCount(), 1);
  const QModelIndex cutoff = window.index(0);
  EXPECT_EQ(cutoff.data(UnitParameterModel::NameRole), "Cutoff Frequency");
  EXPECT_NEAR(cutoff.data(UnitParameterModel::ValueRole).toDouble(), 16000, 500);
  EXPECT_EQ(cutoff.data(UnitParameterModel::ValueTextRole), "16201 Hz");
}

TEST_F(InstalledEffectPluginsTest, GVerbLoadsAndMakesSoundOnBothChannels) {
  const auto* gverb = find("GVerb");
  ASSERT_NE(gverb, nullptr);
  ASSERT_TRUE(load(*gverb));
  const Take take = play(1.0);
  EXPECT_TRUE(take.finite());
  EXPECT_GT(Take::rms(take.left), 0.01);
  EXPECT_GT(Take::rms(take.right), 0.01);
}

}  // namespace
}  // namespace pelorin::ui

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
