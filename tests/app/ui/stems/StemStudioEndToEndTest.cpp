// The Stem Studio as a user meets it, under Xvfb: the launcher opens the
// window, a WAV is imported through the file dialog, the real engine with a
// tiny generated model separates it, the ready screen lists the six stems,
// solo and mute change what the simulated speakers receive, and saving a
// stem through the save dialog writes a copy of its file. On a machine where
// the program runs (the real driver's virtual device is the default output
// and the audio engine plays it), the stems' sum reaches the speakers' WAV
// file through the equalizer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "AudioEngine.h"
#include "AudioSystem.h"
#include "EngineFixture.h"
#include "WavFileSink.h"
#include "KitFonts.h"
#include "PaddedModel.h"
#include "StemFiles.h"
#include "StemStudioAvailability.h"
#include "StemStudioLauncherAction.h"
#include "StemStudioWindowController.h"
#include "queue/ManualMainQueue.h"
#include "support/InstalledDriver.h"
#include "support/MemorySpeakers.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_StemsPlugin)

namespace pelorin::ui::stems {
namespace {

using pelorin::stems::StemStudioModel;

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

int countItems(QQuickItem* root, const QString& prefix) {
  int count = root->objectName().startsWith(prefix) && root->isVisible() ? 1 : 0;
  for (QQuickItem* child : root->childItems()) count += countItems(child, prefix);
  return count;
}

void click(QQuickWindow& window, QQuickItem* item) {
  ASSERT_TRUE(item);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Answers the next file dialog that shows: `answer` gets the dialog and
// returns the name to type (empty: cancel).
void answerNextDialog(std::function<QString(QFileDialog&)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      poll->stop();
      poll->deleteLater();
      const QString path = answer(*dialog);
      if (path.isEmpty()) return dialog->reject();
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
      static_cast<QDialog*>(dialog)->accept();  // the OK button
      return;
    }
  });
  poll->start();
}

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The studio offered, with the real engine and its model in place, playing
// through `system`; the dialogs open in the test's folder.
void configureStudio(pelorin::stems::testing::EngineFixture& engine, sim::AudioSystem& system, sim::AudioClock& clock,
                     pelorin::stems::ModelManager& models) {
  setenv(pelorin::stems::kStemStudioAvailableSetting, "1", 1);
  engine.realEngine(VELTRUM_EXECUTABLE);
  pelorin::stems::testing::placePaddedModel(VELTRUM_SEPARATION_MODEL_SCRIPT);
  const QString folder = QString::fromStdString(engine.scratch().string());
  StemStudioWindowController::configure(
      {&system, &clock, &models, [folder] { return std::make_unique<FileDialogs>(folder); }});
}

struct Studio {
  Studio() : system(pelorin::testing::memorySpeakers(clock, 48000 * 20)) {
    configureStudio(engine, system, clock, models);
  }
  ~Studio() { StemStudioWindowController::releaseShared(); }
  // The loudest sample the speakers received over the last 100 ms of
  // `seconds` more of playing.
  float loudestAfter(double seconds) {
    auto& sink = pelorin::testing::speakerSink(system);
    clock.advance(static_cast<sim::HostTime>(seconds * sim::kHostTicksPerSecond));
    const auto samples = sink.samples();
    const std::size_t window = 2 * 4800;
    float loudest = 0;
    for (std::size_t i = samples.size() - std::min(window, samples.size()); i < samples.size(); ++i)
      loudest = std::max(loudest, std::abs(samples[i]));
    return loudest;
  }

  pelorin::stems::testing::EngineFixture engine;
  pelorin::stems::ModelManager models{QUrl("http://127.0.0.1:9/models/Demucs6s.onnx")};
  sim::ManualAudioClock clock;
  sim::AudioSystem system;
};

TEST(StemStudioEndToEndTest, ImportSeparatePlayMixAndSave) {
  Studio studio;
  // Three seconds of a quiet 441 Hz tone; the gain model makes stem s
  // (s + 1) times the song.
  const auto song = studio.engine.scratch() / "song.wav";
  pelorin::stems::testing::writeStem(song, 3 * 44100, [](int, std::int64_t i) {
    return static_cast<float>(0.01 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
  });

  StemStudioLauncherAction().open();
  ASSERT_TRUE(StemStudioWindowController::exists());
  auto& controller = StemStudioWindowController::shared();
  QQuickView& window = controller.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.title(), "Stem Studio");
  EXPECT_EQ(window.size(), QSize(760, 560));
  controller.session().model().setPollInterval(20);
  StemStudioLauncherAction().open();
  EXPECT_EQ(&StemStudioWindowController::shared(), &controller) << "one window";

  QStringList filters;
  answerNextDialog([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    return QStringLiteral("song.wav");
  });
  QSignalSpy finished(&controller.session().model(), &StemStudioModel::processFinished);
  click(window, findItem(window.rootObject(), "importArea"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
  ASSERT_EQ(controller.session().phase(), "ready") << controller.session().message().toStdString();
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.front().contains("*.wav") && filters.front().contains("*.mp3")) << filters.front().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return countItems(window.rootObject(), "track_") == 6; }, 60000))
      << "the ready screen's rows";
  QQuickItem* root = window.rootObject();
  if (qEnvironmentVariableIsSet("STEM_STUDIO_PICTURE")) window.grabWindow().save(qEnvironmentVariable("STEM_STUDIO_PICTURE"));
  EXPECT_EQ(countItems(root, "track_"), 6);

  click(window, findItem(root, "playPause"));
  ASSERT_TRUE(controller.session().isPlaying());
  const float everything = studio.loudestAfter(0.3);
  EXPECT_NEAR(everything, 0.21f, 0.03f) << "the six stems, 1 + 2 + ... + 6 times the song";
  click(window, findItem(findItem(root, "track_vocals"), "solo"));
  EXPECT_NEAR(studio.loudestAfter(0.3), 0.04f, 0.01f) << "the vocals alone";
  click(window, findItem(findItem(root, "track_vocals"), "mute"));
  EXPECT_LT(studio.loudestAfter(0.3), 1e-6f) << "a soloed stem that is muted is silent too";
  click(window, findItem(findItem(root, "track_vocals"), "solo"));
  EXPECT_NEAR(studio.loudestAfter(0.3), 0.17f, 0.03f) << "everything but the muted vocals";
  click(window, findItem(root, "playPause"));
  EXPECT_FALSE(controller.session().isPlaying());

  const auto saved = studio.engine.scratch() / "saved.wav";
  QString proposed;
  answerNextDialog([&](QFileDialog& dialog) {
    proposed = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
    return QStringLiteral("saved.wav");
  });
  click(window, findItem(findItem(root, "track_drums"), "save"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(saved); }, 60000))
      << "dialog seen: " << !proposed.isEmpty();
  EXPECT_EQ(proposed, "Batería.wav");
  const auto& drums = controller.session().model().player().tracks().front();
  ASSERT_EQ(drums.id, "drums");
  EXPECT_EQ(bytesOf(saved), bytesOf(drums.url));
  EXPECT_TRUE(std::filesystem::exists(drums.url)) << "the stem file stays";

  window.close();
  EXPECT_TRUE(StemStudioWindowController::exists()) << "closing only hides the window";
  EXPECT_EQ(controller.session().phase(), "ready");
}

// The frames of a float WAV file, interleaved.
std::vector<float> wavSamples(const std::filesystem::path& path, int& channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  channels = info.channels;
  return samples;
}

// The machine as the running program leaves it: the real driver installed,
// the audio engine playing the virtual device (the default output) on
// speakers that write a WAV file.
struct StudioOnTheMachine {
  StudioOnTheMachine() : system(options()), audio(system, queue) { configureStudio(engine, system, clock, models); }
  ~StudioOnTheMachine() { StemStudioWindowController::releaseShared(); }
  sim::AudioSystem::Options options() {
    sim::AudioSystem::Options o;
    sim::HardwareDeviceConfig speakers;
    speakers.name = "Speakers";
    speakers.uid = "spk";
    speakers.outputChannels = 2;
    speakers.bufferFrameSize = 512;
    speakers.sink.kind = sim::HardwareDeviceConfig::Sink::Kind::WavFile;
    speakers.sink.path = engine.scratch() / "speakers.wav";
    o.hardware.devices = {speakers};
    o.clock = &clock;
    o.pluginFolder = driver.pluginFolder();
    return o;
  }

  pelorin::stems::testing::EngineFixture engine;
  pelorin::testing::InstalledDriver driver;
  pelorin::stems::ModelManager models{QUrl("http://127.0.0.1:9/models/Demucs6s.onnx")};
  sim::ManualAudioClock clock{0};
  sim::AudioSystem system;
  ManualMainQueue queue;
  pelorin::audio::AudioEngine audio;
};

TEST(StemStudioEndToEndTest, PlayedStemsReachTheSpeakersThroughTheEqualizer) {
  StudioOnTheMachine machine;
  ASSERT_TRUE(machine.audio.isRunning());
  ASSERT_EQ(machine.system.defaultOutputDevice(), machine.system.deviceForUID("PelorinDevice_UID"));
  machine.audio.equalizer().setGlobalGain(-12.0);
  const auto song = machine.engine.scratch() / "song.wav";
  pelorin::stems::testing::writeStem(song, 3 * 44100, [](int, std::int64_t i) {
    return static_cast<float>(0.01 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
  });

  StemStudioLauncherAction().open();
  auto& controller = StemStudioWindowController::shared();
  QQuickView& window = controller.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  controller.session().model().setPollInterval(20);
  answerNextDialog([](QFileDialog&) { return QStringLiteral("song.wav"); });
  QSignalSpy finished(&controller.session().model(), &StemStudioModel::processFinished);
  click(window, findItem(window.rootObject(), "importArea"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
  ASSERT_EQ(controller.session().phase(), "ready") << controller.session().message().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return countItems(window.rootObject(), "track_") == 6; }, 60000))
      << "the ready screen's rows";

  click(window, findItem(window.rootObject(), "playPause"));
  ASSERT_TRUE(controller.session().isPlaying()) << controller.session().playbackMessage().toStdString();
  EXPECT_FALSE(findItem(window.rootObject(), "playbackMessage")->isVisible());
  machine.clock.advance(sim::kHostTicksPerSecond * 6 / 10);
  auto& sink = static_cast<sim::WavFileSink&>(*machine.system.hardwareDeviceByUID("spk")->sink());
  sink.close();

  int channels = 0;
  const auto samples = wavSamples(sink.path(), channels);
  ASSERT_EQ(channels, 2);
  ASSERT_GT(samples.size(), 2u * 24000);
  // The last 0.1 s: the six stems' sum (1 + 2 + ... + 6 times the song), 12 dB down.
  const std::size_t last = 2 * 4800;
  float loudest = 0;
  int crossings = 0;
  for (std::size_t i = samples.size() - last; i < samples.size(); i += 2) {
    loudest = std::max(loudest, std::abs(samples[i]));
    if (i >= samples.size() - last + 2 && (samples[i - 2] < 0) != (samples[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(loudest, 0.21f * std::pow(10.0f, -12.0f / 20.0f), 0.006f);
  EXPECT_NEAR(crossings, 88, 4) << "the song's 441 Hz, at its pitch";
}

}  // namespace
}  // namespace pelorin::ui::stems


int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pelorin::ui::KitFonts::install();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result;
}
