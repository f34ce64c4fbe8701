// The Stem Studio as a user meets it, under Xvfb: the launcher opens the
// window, a WAV is imported through the file dialog, the real engine with a
// tiny generated model separates it, the ready screen lists the six stems,
// solo and mute change what the simulated speakers receive, and saving a
// stem through the save dialog writes a copy of its file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>
#include <fstream>

#include "AudioSystem.h"
#include "EngineFixture.h"
#include "KitFonts.h"
#include "PaddedModel.h"
#include "StemFiles.h"
#include "StemStudioAvailability.h"
#include "StemStudioLauncherAction.h"
#include "StemStudioWindowController.h"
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

struct Studio {
  Studio() : system(pelorin::testing::memorySpeakers(clock, 48000 * 20)) {
    setenv(pelorin::stems::kStemStudioAvailableSetting, "1", 1);
    engine.realEngine(VELTRUM_EXECUTABLE);
    pelorin::stems::testing::placePaddedModel(VELTRUM_SEPARATION_MODEL_SCRIPT);
    // The dialogs open in the test's folder.
    const QString folder = QString::fromStdString(engine.scratch().string());
    StemStudioWindowController::configure(
        {&system, &clock, &models, [folder] { return std::make_unique<FileDialogs>(folder); }});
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
  QTest::qWait(50);  // the ready screen's rows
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(saved); }, 5000))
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

}  // namespace
}  // namespace pelorin::ui::stems

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pelorin::ui::KitFonts::install();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return result;
}
