/*
 * Feeds the recording panel from an audio and a screen recorder that it does not own, and turns
 * button presses into calls on them. The recorders' signals are relayed as a few coarser change
 * signals, after which the getters read the recorder afresh. Audio actions call the recorder
 * directly, while a screen start or stop first marks itself busy and then does its work from the
 * event loop. The recorders are held in QPointers, so a destroyed one reads as null and the null
 * checks take over.
 */
#include "RecordingPanelModel.h"

#include <QTimer>

#include "AudioRecorder.h"
#include "PrivacySettings.h"
#include "RecordingControlsPanel.h"
#include "RecordingFormat.h"
#include "ScreenRecorder.h"
#include "ScreenSourceLabels.h"

namespace pelorin::ui::recording {

using pelorin::recording::AudioRecorder;
using pelorin::recording::RecordingFormat;
using pelorin::recording::ScreenRecorder;

// No recorder is attached yet: until the setters run, the getters give empty or false values and
// the recorder actions return early.
RecordingPanelModel::RecordingPanelModel(QObject* parent)
    : QObject(parent),
      makeControlsPanel_([](ScreenRecorder& recorder) -> std::unique_ptr<ControlsPanel> {
        return std::make_unique<RecordingControlsPanel>(recorder);
      }),
      openPrivacySettings_(openScreenCapturePrivacySettings) {}

// The callback set in runScreenStart() captures this model and a local of that function, so the
// recorder must not keep it once the model is gone.
RecordingPanelModel::~RecordingPanelModel() {
  // A panel prepared for a start that never ran must not outlive the view.
  if (screen_) screen_->prepareOverlay = nullptr;
}

QObject* RecordingPanelModel::recorderObject() const { return audio_.data(); }

// An object of another type casts to null and so detaches the current recorder, just as passing
// null does.
void RecordingPanelModel::setRecorderObject(QObject* object) {
  auto* recorder = qobject_cast<AudioRecorder*>(object);
  if (recorder == audio_) return;
  // Null for signal and slot drops every connection from the old recorder to this model; otherwise
  // it would go on triggering updates after being replaced.
  if (audio_) disconnect(audio_, nullptr, this, nullptr);
  audio_ = recorder;
  if (audio_) {
    // One signal serves all three because the badge's visibility, text and paused state are all
    // derived from them.
    for (auto signal : {&AudioRecorder::isRecordingChanged, &AudioRecorder::isPausedChanged,
                        &AudioRecorder::durationChanged})
      connect(audio_, signal, this, &RecordingPanelModel::stateChanged);
    connect(audio_, &AudioRecorder::selectedFormatChanged, this, &RecordingPanelModel::audioFormatChanged);
  }
  emit recorderChanged();
  emit stateChanged();
  emit audioFormatChanged();
}

QObject* RecordingPanelModel::screenRecorderObject() const { return screen_.data(); }

void RecordingPanelModel::setScreenRecorderObject(QObject* object) {
  auto* recorder = qobject_cast<ScreenRecorder*>(object);
  if (recorder == screen_) return;
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = recorder;
  if (screen_) {
    for (auto signal : {&ScreenRecorder::isRecordingChanged, &ScreenRecorder::isPausedChanged,
                        &ScreenRecorder::durationChanged})
      connect(screen_, signal, this, &RecordingPanelModel::stateChanged);
    connect(screen_, &ScreenRecorder::selectedSourceChanged, this, &RecordingPanelModel::sourcesChanged);
    // The lambda has this model as its context object, so the blanket disconnect above removes it
    // too when the recorder is replaced.
    connect(screen_, &ScreenRecorder::availableSourcesChanged, this, [this] {
      emit sourcesChanged();
      if (!previewAfterRefresh_) return;
      // Cleared before the preview is queued, so one appear() leads to one preview and later
      // source changes only refresh the menu.
      previewAfterRefresh_ = false;
      // After the rest of the refresh (the first display becomes the source).
      QTimer::singleShot(0, this, [this] {
        // Checked again because the recorder can be destroyed or detached before the queued call
        // runs.
        if (screen_) screen_->capturePreview();
      });
    });
    connect(screen_, &ScreenRecorder::previewImageChanged, this, &RecordingPanelModel::previewChanged);
  }
  // All four are emitted even when the new recorder is null, so that bindings drop the old
  // recorder's values.
  emit screenRecorderChanged();
  emit stateChanged();
  emit sourcesChanged();
  emit previewChanged();
}

// --- header badge -------------------------------------------------------------------

bool RecordingPanelModel::anyRecording() const {
  return (audio_ && audio_->isRecording()) || (screen_ && screen_->isRecording());
}

QString RecordingPanelModel::badgeText() const {
  if (audio_ && audio_->isRecording()) return audio_->formattedDuration();
  if (screen_ && screen_->isRecording()) return screen_->formattedDuration();
  return QString();
}

bool RecordingPanelModel::badgePaused() const {
  if (audio_ && audio_->isRecording()) return audio_->isPaused();
  if (screen_ && screen_->isRecording()) return screen_->isPaused();
  return false;
}

// --- audio --------------------------------------------------------------------------

QString RecordingPanelModel::audioFormat() const {
  return audio_ ? QString::fromLatin1(rawValue(audio_->selectedFormat()).data()) : QString();
}

void RecordingPanelModel::setAudioFormat(const QString& format) {
  if (!audio_) return;
  // A name that matches no known format leaves the selection as it is.
  for (RecordingFormat f : pelorin::recording::kAllRecordingFormats)
    if (format == QLatin1String(rawValue(f).data())) audio_->setSelectedFormat(f);
}

QVariantList RecordingPanelModel::formatOptions() {
  QVariantList options;
  for (RecordingFormat f : pelorin::recording::kAllRecordingFormats) {
    const QString name = QString::fromLatin1(rawValue(f).data());
    options.append(QVariantMap{{"value", name}, {"label", name}});
  }
  return options;
}

void RecordingPanelModel::setAudioBusy(bool busy) {
  if (audioBusy_ == busy) return;
  audioBusy_ = busy;
  emit busyChanged();
}

void RecordingPanelModel::startAudioRecording() {
  // The save panel runs its own event loop: a second press lands here.
  if (!audio_ || audioBusy_) return;
  setAudioBusy(true);
  audio_->startRecording();
  setAudioBusy(false);
}

void RecordingPanelModel::stopAudioRecording() {
  if (!audio_ || audioBusy_) return;
  setAudioBusy(true);
  audio_->stopRecording();
  setAudioBusy(false);
}

void RecordingPanelModel::toggleAudioPause() {
  if (!audio_) return;
  if (audio_->isPaused())
    audio_->resumeRecording();
  else
    audio_->pauseRecording();
}

// --- screen -------------------------------------------------------------------------

QString RecordingPanelModel::sourceLabel() const {
  // The qualified name reaches the free function; unqualified, this member of the same name would
  // hide it.
  return recording::sourceLabel(screen_ ? screen_->selectedSource() : std::nullopt);
}

QVariantList RecordingPanelModel::sourceItems() const {
  QVariantList items;
  if (!screen_) return items;
  // The source itself is left out: QML gets title and divider only and hands back an index, which
  // selectSource() resolves against the same menu order.
  for (const SourceMenuEntry& entry : sourceMenu(screen_->availableDisplays(), screen_->availableWindows()))
    items.append(QVariantMap{{"title", entry.title}, {"divider", entry.divider}});
  return items;
}

bool RecordingPanelModel::hasPreview() const { return screen_ && !screen_->previewImage().isNull(); }

QImage RecordingPanelModel::previewImage() const { return screen_ ? screen_->previewImage() : QImage(); }

void RecordingPanelModel::appear() {
  if (!screen_) return;
  // Set before the refresh, so the flag is already there if the sources signal arrives during the
  // call.
  previewAfterRefresh_ = true;
  screen_->refreshSources();
}

void RecordingPanelModel::selectSource(int index) {
  if (!screen_) return;
  // Rebuilds the menu from the current lists, so `index` has its meaning only while those lists
  // are the ones sourceItems() was read from. With 2 displays and 3 windows, index 2 is the
  // divider and index 3 the first window.
  const auto entries = sourceMenu(screen_->availableDisplays(), screen_->availableWindows());
  // The range checks come first because the last test reads the entry.
  if (index < 0 || index >= int(entries.size()) || !entries[std::size_t(index)].source) return;
  screen_->setSelectedSource(entries[std::size_t(index)].source);
  screen_->capturePreview();
}

void RecordingPanelModel::refreshPreview() {
  if (screen_) screen_->capturePreview();
}

void RecordingPanelModel::openScreenRecordingSettings() {
  if (openPrivacySettings_) openPrivacySettings_();
}

void RecordingPanelModel::toggleScreenPause() {
  if (!screen_) return;
  if (screen_->isPaused())
    screen_->resumeRecording();
  else
    screen_->pauseRecording();
}

void RecordingPanelModel::setScreenBusy(bool busy) {
  if (screenBusy_ == busy) return;
  screenBusy_ = busy;
  emit busyChanged();
}

void RecordingPanelModel::startScreenRecording() {
  if (!screen_ || screenBusy_) return;
  // Busy from the press on, not from the queued call, so a second press in between is turned away.
  setScreenBusy(true);
  QTimer::singleShot(0, this, &RecordingPanelModel::runScreenStart);
}

void RecordingPanelModel::runScreenStart() {
  // startRecording() can run a nested event loop in which this model is deleted; the guard tells
  // afterwards whether members may still be touched.
  QPointer<RecordingPanelModel> self(this);
  std::unique_ptr<ControlsPanel> prepared;
  if (screen_) {
    // A display take leaves the controls panel out of its pictures only if
    // the panel is on screen when the take's filter is built.
    screen_->prepareOverlay = [this, &prepared] {
      // A repeated call shows the panel already made instead of building a second one.
      if (!prepared && makeControlsPanel_) prepared = makeControlsPanel_(*screen_);
      if (prepared) prepared->show();
    };
    screen_->startRecording();
  }
  if (!self) return;  // the view went away while the save panel was open
  if (screen_) screen_->prepareOverlay = nullptr;
  // The recorder's state, not a return value, tells whether the start went through. If it did and
  // the callback was not called, the panel is made here.
  if (screen_ && screen_->isRecording()) {
    if (!prepared && makeControlsPanel_) prepared = makeControlsPanel_(*screen_);
    if (prepared) prepared->show();
    // The panel of an earlier recording is hidden before the assignment destroys it.
    if (controlsPanel_) controlsPanel_->hide();
    controlsPanel_ = std::move(prepared);
  } else if (prepared) {
    // The start came to nothing, so the panel shown for it goes away and is destroyed on return.
    prepared->hide();
  }
  setScreenBusy(false);
}

void RecordingPanelModel::stopScreenRecording() {
  if (!screen_ || screenBusy_) return;
  setScreenBusy(true);
  QTimer::singleShot(0, this, &RecordingPanelModel::runScreenStop);
}

void RecordingPanelModel::runScreenStop() {
  // The recorder is stopped before its panel goes. The panel is cleared even when the recorder no
  // longer exists, as is the busy flag.
  if (screen_) screen_->stopRecording();
  if (controlsPanel_) controlsPanel_->hide();
  controlsPanel_.reset();
  setScreenBusy(false);
}

}  // namespace pelorin::ui::recording
