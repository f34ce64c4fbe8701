/*
 * Builds the models behind the recording pages and drives them into the state each picture needs.
 * panel, controls, history and studio return fixtures that run when their page is loaded; each
 * calls objects(), which brings the audio recorder and then the screen recorder to the requested
 * state. Recording times come from clocks moved by fixed amounts, while the permission and the
 * preview are waited for in real time through settle().
 */
#include "RecordingPages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "RecordingControlsPanel.h"
#include "CaptureSettings.h"
#include "RecordingStandIns.h"
#include "ScreenTakeWriter.h"
#include "ShareableContent.h"

namespace pelorin::ui::gallery {

namespace {

using pelorin::recording::ScreenRecordingSource;


// Handles Qt's events until the condition holds or about three seconds have passed. The condition
// is tested once more at the end, so a change in the last round still counts. The callers here
// ignore the result and go on with whatever state was reached.
template <typename Pred>
bool settle(Pred done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

enum class Audio { idle, error, recording, paused };
enum class Screen { noPermission, placeholder, preview, error, recording, paused };

// The objects become a child of owner, so they live as long as the page does. Audio is handled
// first because the screen part can return early.
RecordingObjects* objects(QObject& owner, Audio audio, Screen screen) {
  auto* o = new RecordingObjects(&owner);
  // The error state comes from starting with zero bytes free, so this has to be in place before
  // startRecording below.
  if (audio == Audio::error) o->audio->availableSpace = [](const QString&) { return std::optional<qint64>(0); };
  if (audio != Audio::idle) {
    o->audio->startRecording();
    // 83,400 ms is 1 min 23.4 s. Pausing comes after the advance, so the paused page has the same
    // time behind it as the recording one.
    o->queue.advance(std::chrono::milliseconds(83'400));
    if (audio == Audio::paused) o->audio->pauseRecording();
  }
  if (screen == Screen::noPermission) {
    // The page's own appearance asks for the sources too: refuse them while
    // this page is drawn.
    capture::setAccessDeniedForTesting(true);
    // The refusal outlasts this function and would carry over to later pages; the end of the
    // page's owner lifts it.
    QObject::connect(&owner, &QObject::destroyed, [] { capture::setAccessDeniedForTesting(false); });
    return o;
  }
  if (screen == Screen::placeholder) {
    capture::Window gone;
    gone.windowID = 0x7fffffff;
    gone.title = "Mezcla final";
    gone.owningApplication = capture::RunningApplication{"Pelorin", "", 0};
    o->screen->setSelectedSource(ScreenRecordingSource::window(gone));
  }
  o->screen->refreshSources();
  // The sources have to be granted before a preview or a recording is asked for, so the wait comes
  // ahead of those states.
  settle([&] { return o->screen->hasPermission(); });
  if (screen == Screen::preview) {
    o->screen->capturePreview();
    settle([&] { return !o->screen->previewImage().isNull(); });
  }
  // The error is handed straight to the recorder; no recording is started for this state.
  if (screen == Screen::error)
    o->screen->handleStreamError(capture::CaptureError(
        "No hay espacio suficiente en el disco para grabar. Libera espacio e intentalo de nuevo."));
  if (screen == Screen::recording || screen == Screen::paused) {
    o->screen->startRecording();
    // The clock is moved by hand and tick() then lets the recorder take up the new time. A pause
    // comes last, so that the time before it is already counted.
    o->screenClock += 75'360'000'000;
    o->screen->tick();
    if (screen == Screen::paused) o->screen->pauseRecording();
  }
  return o;
}

// Converting to QObject* first stores the model under a type that QML accepts as an object,
// whatever its own class is.
QVariant object(QObject* o) { return QVariant::fromValue(o); }

// The arguments are captured by copy because the fixture runs long after this call has returned.
std::function<QVariantMap(QObject&)> panel(const QString& mode, Audio audio, Screen screen) {
  return [=](QObject& owner) {
    RecordingObjects* o = objects(owner, audio, screen);
    return QVariantMap{{"recorder", object(o->recorderObject())},
                       {"screenRecorder", object(o->screenRecorderObject())},
                       {"mode", mode}};
  };
}

std::function<QVariantMap(QObject&)> controls(bool paused) {
  return [=](QObject& owner) {
    RecordingObjects* o = objects(owner, Audio::idle, paused ? Screen::paused : Screen::recording);
    // The controller works on the screen recorder of o and is also its child, so it goes when the
    // page's owner does.
    auto* controller = new ui::recording::RecordingControlsPanel(*o->screen, o);
    return QVariantMap{{"controller", object(controller)}};
  };
}

// Covers the cases a row can meet: an ordinary recording, one whose file was never created, a bare
// name with zero length, and a name long enough to test the row's width.
void fillHistory(RecordingObjects& o) {
  auto file = [&](const QString& name, bool create) {
    const QString path = o.folder.filePath(name);
    if (create) QFile(path).open(QIODevice::WriteOnly);
    return QUrl::fromLocalFile(path);
  };
  o.history->addAudio(file("Pelorin_2026-03-02_10-15-00.m4a", true), 204.2);
  o.history->addVideo(file("Pelorin_Screen_2026-03-04_18-40-12.mp4", false), 75.3);
  o.history->addVideo(file("demo", true), 0);
  o.history->addVideo(file("Pelorin_Screen_2026-03-07_09-02-45_presentacion_del_producto_final.mp4", true), 3725);
}

std::function<QVariantMap(QObject&)> history(bool empty) {
  return [=](QObject& owner) {
    // The state without permission returns early from objects(), which spares this page the waits
    // for sources and preview.
    RecordingObjects* o = objects(owner, Audio::idle, Screen::noPermission);
    if (!empty) fillHistory(*o);
    return QVariantMap{{"history", object(o->historyObject())}};
  };
}

std::function<QVariantMap(QObject&)> studio() {
  return [](QObject& owner) {
    RecordingObjects* o = objects(owner, Audio::idle, Screen::preview);
    fillHistory(*o);
    // The Studio view gets the whole set of objects as its engine, where the panel pages get
    // single models.
    return QVariantMap{{"audioEngine", object(o)}};
  };
}

}  // namespace

// No entry sets a size, so each page is drawn at its own. An empty fixture, as for the launcher,
// means that no initial properties are passed.
std::vector<Page> recordingPages() {
  const QUrl panelPage("qrc:/Pelorin/Gallery/RecordingPanelPage.qml");
  std::vector<Page> list;
  list.push_back({"recording-controls", QUrl("qrc:/Pelorin/Gallery/RecordingControlsPage.qml"), controls(false)});
  list.push_back({"recording-controls-paused", QUrl("qrc:/Pelorin/Gallery/RecordingControlsPage.qml"), controls(true)});
  list.push_back({"recording-audio", panelPage, panel("Audio", Audio::idle, Screen::noPermission)});
  list.push_back({"recording-audio-error", panelPage, panel("Audio", Audio::error, Screen::noPermission)});
  list.push_back({"recording-audio-recording", panelPage, panel("Audio", Audio::recording, Screen::noPermission)});
  list.push_back({"recording-audio-paused", panelPage, panel("Audio", Audio::paused, Screen::noPermission)});
  list.push_back({"recording-screen-permission", panelPage, panel("Pantalla", Audio::idle, Screen::noPermission)});
  list.push_back({"recording-screen-placeholder", panelPage, panel("Pantalla", Audio::idle, Screen::placeholder)});
  list.push_back({"recording-screen-preview", panelPage, panel("Pantalla", Audio::idle, Screen::preview)});
  list.push_back({"recording-screen-error", panelPage, panel("Pantalla", Audio::idle, Screen::error)});
  list.push_back({"recording-screen-recording", panelPage, panel("Pantalla", Audio::idle, Screen::recording)});
  list.push_back({"recording-both-paused", panelPage, panel("Pantalla", Audio::paused, Screen::recording)});
  list.push_back({"recording-history", QUrl("qrc:/Pelorin/Gallery/RecordingHistoryPage.qml"), history(false)});
  list.push_back({"recording-history-empty", QUrl("qrc:/Pelorin/Gallery/RecordingHistoryPage.qml"), history(true)});
  list.push_back({"studio", QUrl("qrc:/Pelorin/Recording/StudioView.qml"), studio()});
  list.push_back({"studio-launcher", QUrl("qrc:/Pelorin/Gallery/StudioLauncherPage.qml"), {}});
  return list;
}

}  // namespace pelorin::ui::gallery
