#include "RecordingStandIns.h"

#include "ScreenTakeWriter.h"

namespace pelorin::ui::gallery {

namespace {
struct NullWriter : pelorin::recording::ScreenTakeWriter {
  void start(const std::filesystem::path&, int, int, bool) override {}
  void appendVideo(const capture::VideoFrame&) override {}
  void appendAudio(const capture::AudioBuffer&) override {}
  void appendMic(const capture::AudioBuffer&) override {}
  void pause(std::int64_t) override {}
  void resume(std::int64_t) override {}
  std::filesystem::path finish() override { return {}; }
  void cancel() override {}
};
}  // namespace

// Members initialise in declaration order, so `folder` and `queue` exist before the objects built
// from them.
RecordingObjects::RecordingObjects(QObject* parent)
    : QObject(parent),
      audio(std::make_unique<pelorin::recording::AudioRecorder>(queue)),
      screen(std::make_unique<pelorin::recording::ScreenRecorder>()),
      history(std::make_unique<pelorin::recording::RecordingHistory>(
          QUrl::fromLocalFile(folder.filePath("recording_history.json")))) {
  audio->runSavePanel = [this](const pelorin::recording::SavePanelOptions&) {
    return std::optional<QUrl>(QUrl::fromLocalFile(folder.filePath("take.m4a")));
  };
  // Widening before the shift matters: 1 << 40 overflows a 32-bit int.
  audio->availableSpace = [](const QString&) { return std::optional<qint64>(qint64(1) << 40); };
  audio->revealInFileManager = [](const QUrl&) {};
  screen->setWriterFactory([] { return std::make_shared<NullWriter>(); });
  screen->runSavePanel = [this](const QString&) {
    return std::optional<QUrl>(QUrl::fromLocalFile(folder.filePath("take.mp4")));
  };
  screen->setFreeSpaceProbe([](const std::filesystem::path&) { return std::optional<std::uint64_t>(1ull << 40); });
  screen->setHostClock([this] { return screenClock; });
}

RecordingObjects::~RecordingObjects() {
  // Stops while the queue and folder still exist; members go after this body.
  if (audio->isRecording()) audio->stopRecording();
}

}  // namespace pelorin::ui::gallery
