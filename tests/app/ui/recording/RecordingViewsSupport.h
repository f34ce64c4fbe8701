#pragma once
// The recorders the recording views are tested with: a real audio recorder
// on a manual clock whose save panel answers with a file in a scratch folder,
// and a real screen recorder with a stand-in writer, plenty of free space and
// the first display selected. A controls panel that only counts.
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "AudioRecorder.h"
#include "ControlsPanel.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "ShareableContent.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui::recording::views_test {

struct CountingPanel : ControlsPanel {
  int* shows;
  int* hides;
  bool shown = false;
  CountingPanel(int* s, int* h) : shows(s), hides(h) {}
  void show() override {
    if (!shown) ++*shows;
    shown = true;
  }
  void hide() override {
    if (shown) ++*hides;
    shown = false;
  }
  bool isShown() const override { return shown; }
};

struct Recorders {
  QTemporaryDir folder;
  ManualMainQueue queue;
  pelorin::recording::AudioRecorder audio{queue};
  pelorin::recording::ScreenRecorder screen;
  std::vector<std::shared_ptr<pelorin::recording::test::FakeWriter>> writers;
  int audioPanels = 0, screenPanels = 0;
  std::optional<QUrl> audioAnswer = QUrl::fromLocalFile(folder.filePath("take.m4a"));
  std::optional<QUrl> screenAnswer = QUrl::fromLocalFile(folder.filePath("take.mp4"));
  std::function<void()> duringScreenPanel;
  std::function<void()> duringAudioPanel;

  Recorders() {
    audio.runSavePanel = [this](const pelorin::recording::SavePanelOptions&) {
      ++audioPanels;
      // Once: a press that got through would open the panel again.
      if (auto during = std::exchange(duringAudioPanel, nullptr)) during();
      return audioAnswer;
    };
    audio.availableSpace = [](const QString&) { return std::optional<qint64>(qint64(1) << 40); };
    audio.revealInFileManager = [](const QUrl&) {};
    screen.setWriterFactory([this] {
      writers.push_back(std::make_shared<pelorin::recording::test::FakeWriter>());
      return writers.back();
    });
    screen.runSavePanel = [this](const QString&) {
      ++screenPanels;
      if (auto during = std::exchange(duringScreenPanel, nullptr)) during();
      return screenAnswer;
    };
    screen.setFreeSpaceProbe([](const std::filesystem::path&) { return std::optional<std::uint64_t>(1ull << 40); });
    screen.setSelectedSource(pelorin::recording::ScreenRecordingSource::display(
        capture::fetchShareableContent(false, true).displays.at(0)));
  }
  ~Recorders() {
    if (audio.isRecording()) audio.stopRecording();
    if (screen.isRecording()) screen.stopRecording();
  }
};

}  // namespace pelorin::ui::recording::views_test
