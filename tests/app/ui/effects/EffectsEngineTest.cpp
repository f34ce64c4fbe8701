// The effect panels on the engine's own render path, on the simulated
// system with the real driver bundle: a unit chosen in the picker changes
// what the speakers play, its generic interface window opens at 600 x 400
// and changes the unit's parameter, removing the unit closes that window,
// a filter whose cutoff is a fraction of the rate lets the tone through and
// reads in Hz, a one-input reverb-like unit plays on both speakers, a unit
// that fails to load is named in the chain module, and the stereo equalizer
// never reaches the sound.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <chrono>
#include <thread>

#include "AudioEngine.h"
#include "EffectChainModel.h"
#include "EffectPickerModel.h"
#include "UnitInterfaceWindows.h"
#include "UnitParameterModel.h"
#include "support/EngineFixture.h"
#include "support/SignalTools.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EffectsPlugin)

namespace pelorin::ui {
namespace {

using namespace std::chrono_literals;
constexpr sim::HostTime kSecond = sim::kHostTicksPerSecond;
constexpr std::size_t kRate = 48000;

class EffectsEngineTest : public pelorin::testing::EngineFixture {
 protected:
  audio::AudioEngine& start() {
    audio::AudioEngine& e = makeEngine();
    e.equalizer().applyPreset(e.presets().at(0));  // flat: only the stage under test changes the sound
    auto player = system->playApplication({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
    EXPECT_TRUE(player) << player.error();
    return e;
  }
  void waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      queue.runPending();
      QCoreApplication::processEvents();
      std::this_thread::yield();
    }
    ASSERT_TRUE(done());
  }
  // The speakers' left (or right) channel at 440 Hz over the last half second.
  double recentAmplitude(std::size_t channel = 0) {
    const auto out = sink().samples();
    return pelorin::testing::amplitudeAt(out, out.size() / 2 - kRate / 2, kRate / 2, 440.0, channel);
  }
  // Picks the one match of `search` and waits for the load to end either way.
  void pick(audio::AudioEngine& e, const QString& search) {
    EffectPickerModel picker;
    picker.setAuHost(&e.auHost());
    picker.setSearchText(search);
    ASSERT_EQ(picker.rowCount(), 1) << search.toStdString();
    picker.select(0);
    waitFor([&] { return !e.auHost().isLoading(); });
  }
};

TEST_F(EffectsEngineTest, APickedUnitChangesTheSoundAndItsWindowChangesItsParameter) {
  audio::AudioEngine& e = start();
  clock.advance(kSecond);
  EXPECT_NEAR(recentAmplitude(), 0.5, 1e-4);

  EffectPickerModel picker;
  picker.setAuHost(&e.auHost());
  picker.setSearchText("stereo gain");
  ASSERT_EQ(picker.rowCount(), 1);
  int loaded = 0;
  QObject::connect(&picker, &EffectPickerModel::loaded, [&] { ++loaded; });
  picker.select(0);
  waitFor([&] { return loaded == 1; });
  EffectChainModel chain;
  chain.setAuHost(&e.auHost());
  ASSERT_EQ(chain.count(), 1);
  clock.advance(kSecond);
  EXPECT_NEAR(recentAmplitude(), 0.25, 1e-4);  // the plug-in's default gain of 0.5

  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent windowComponent(&qml, QUrl(QStringLiteral("qrc:/Pelorin/Effects/UnitControlsWindow.qml")));
  ASSERT_TRUE(windowComponent.isReady()) << windowComponent.errorString().toStdString();
  UnitInterfaceWindows windows;
  windows.setAuHost(&e.auHost());
  windows.setProperty("windowComponent", QVariant::fromValue(&windowComponent));
  windows.open(0);
  QQuickWindow* window = windows.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(600, 400));
  EXPECT_EQ(window->title(), "Test Stereo Gain");
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->flags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->flags() & Qt::WindowMinimizeButtonHint);

  auto* parameters = qobject_cast<UnitParameterModel*>(window->property("parameters").value<QObject*>());
  ASSERT_NE(parameters, nullptr);
  ASSERT_EQ(parameters->rowCount(), 1);
  parameters->setValue(0, 1.5);
  clock.advance(kSecond);
  EXPECT_NEAR(recentAmplitude(), 0.75, 1e-4);

  QPointer<QQuickWindow> watched(window);
  chain.removeUnit(0);
  EXPECT_TRUE(!watched || !watched->isVisible());  // removing the unit closes its window
  clock.advance(kSecond);
  EXPECT_NEAR(recentAmplitude(), 0.5, 1e-4);
}

TEST_F(EffectsEngineTest, PlugInsRunAsTheirDescriptionsSayAndAFailedLoadIsNamed) {
  audio::AudioEngine& e = start();
  EffectChainModel chain;
  chain.setAuHost(&e.auHost());

  // Cutoff 0.3375 of the rate: at the chain's 48 kHz 16.2 kHz, so the tone passes.
  pick(e, "test lowpass");
  ASSERT_EQ(chain.count(), 1);
  clock.advance(kSecond);
  EXPECT_NEAR(20 * std::log10(recentAmplitude() / 0.5), 0.0, 1.0);
  UnitParameterModel window(e.auHost().hostedUnits()[0].audioUnit);
  EXPECT_EQ(window.index(0).data(UnitParameterModel::ValueTextRole), "16200 Hz");
  window.setValue(0, 44);  // a tenth of the tone's frequency: 20 dB down
  clock.advance(kSecond);
  EXPECT_NEAR(20 * std::log10(recentAmplitude() / 0.5), -20.0, 1.5);
  chain.removeUnit(0);

  // One input fed with both channels' mix; left gets it, right half of it inverted.
  pick(e, "mono to stereo");
  ASSERT_EQ(chain.count(), 1);
  clock.advance(kSecond);
  EXPECT_NEAR(recentAmplitude(0), 0.5, 1e-3);
  EXPECT_NEAR(recentAmplitude(1), 0.25, 1e-3);

  pick(e, "broken");
  EXPECT_EQ(chain.count(), 1);
  EXPECT_EQ(chain.failedUnit(), "Test Broken");
}

TEST_F(EffectsEngineTest, TheStereoEqualizerNeverReachesTheSound) {
  audio::AudioEngine& e = start();
  clock.advance(kSecond);
  const double before = recentAmplitude();
  for (int band = 0; band < 10; ++band) e.stereoEQ().setGain(band, audio::StereoChannel::both, -24);
  e.stereoEQ().leftEqualizer()->setGlobalGain(-12);
  clock.advance(kSecond);
  EXPECT_NEAR(recentAmplitude(), before, 1e-6);
  EXPECT_NEAR(before, 0.5, 1e-4);
}

}  // namespace
}  // namespace pelorin::ui

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
