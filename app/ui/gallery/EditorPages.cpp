/*
 * Builds each editor state with the editor's own objects: sample movies are encoded into a
 * temporary folder, loaded as clips into a timeline and shown through a view model, with drawn
 * logos added as overlays. A Look describes the state, and the work is done when the page's
 * fixture is called, not when the list is made. The models belong to the owner passed in, while
 * the folder and the queue are shared by the pages.
 */
#include "EditorPages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include "AssetWriter.h"
#include "ClipLoader.h"
#include "EditorViewModel.h"
#include "PixelBuffer.h"
#include "queue/QtMainQueue.h"

namespace pelorin::ui::gallery {
namespace {

using namespace pelorin::editor;

// Made at the first call and deleted with its contents at exit, so the files stay readable while
// pages are shown.
QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// The preview player delivers its pictures on the event loop that renders.
MainQueue& queue() {
  static QtMainQueue instance;
  return instance;
}

// A short screen-like movie written with the project's own writer.
QString sampleMovie(const QString& name, QColor accent) {
  const QString path = scratch().filePath(name);
  using namespace pelorin::media;
  AssetWriter writer(path.toStdString(), FileType::mpeg4);
  auto video = AssetWriterInput::makeVideo({media::VideoCodec::h264, 640, 360, 2000000, 10});
  writer.add(video);
  if (!writer.startWriting()) return {};
  writer.startSession(MediaTime::zero());
  for (int i = 0; i < 20; ++i) {
    PixelBuffer frame(640, 360);
    // Draws straight into the buffer's memory. The row length has to come from the buffer, as its
    // rows may be padded beyond 640 * 4 = 2560 bytes.
    QImage image(frame.baseAddress(), 640, 360, qsizetype(frame.bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(32, 34, 40));
    p.fillRect(0, 0, 640, 28, QColor(54, 57, 66));
    p.fillRect(24, 60, 260, 18, QColor(210, 212, 218));
    p.fillRect(24, 92, 200, 12, QColor(140, 144, 152));
    p.fillRect(24, 130, 592, 200, accent);
    // Painting must be finished before the pixels go to the writer.
    p.end();
    video->append(frame, MediaTime{i, 10});
  }
  // The caller loads the movie straight away, so the file has to be complete on return.
  writer.finishWritingAndWait();
  return path;
}

// Runs the event loop in short turns until done() holds. After 5000 ms it returns anyway, without
// telling the caller, so a preview that never comes cannot hang the gallery.
void spin(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// The defaults describe the empty page. The progress is only handed on to the page, so the
// exporting picture needs no running export.
struct Look {
  int clips = 0;
  int overlays = 0;
  double progress = -1;
  bool failed = false;
};

std::function<QVariantMap(QObject&)> editorFixture(Look look) {
  return [look](QObject& owner) {
    auto* settings = new ExportSettings(&owner);
    auto* timeline = new TimelineModel({}, {}, settings, &owner);
    const QColor accents[] = {QColor(70, 120, 200), QColor(200, 110, 70), QColor(90, 170, 110)};
    std::vector<VideoClip> clips;
    for (int i = 0; i < look.clips; ++i) {
      const QString movie = sampleMovie(QString("Grabacion_%1.mp4").arg(i + 1), accents[i % 3]);
      // A movie that does not load is left out, and the page then has fewer clips than asked for.
      if (auto clip = loadClipNow(QUrl::fromLocalFile(movie))) clips.push_back(*clip);
    }
    timeline->setClips(clips);
    auto* editor = new EditorViewModel(QUrl(), timeline, queue(), {}, &owner);
    if (!clips.empty()) editor->refreshPreview();
    QList<QUrl> pictures;
    for (int i = 0; i < look.overlays; ++i) {
      QImage logo(360, 120, QImage::Format_ARGB32_Premultiplied);
      logo.fill(Qt::transparent);
      QPainter p(&logo);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(i % 2 ? QColor(240, 180, 40) : QColor(230, 70, 90));
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(logo.rect(), 24, 24);
      p.end();
      const QString path = scratch().filePath(QString("logo_%1.png").arg(i + 1));
      logo.save(path);
      pictures << QUrl::fromLocalFile(path);
    }
    editor->addOverlayFiles(pictures);
    if (look.overlays > 1) {
      // Spread them so each shows.
      auto overlays = timeline->overlays();
      // Two overlays get their left edges at 0.05 and 0.65, at the same height.
      for (std::size_t i = 0; i < overlays.size(); ++i) overlays[i].rect.moveTopLeft({0.05 + 0.6 * double(i), 0.06});
      // The moves above were made on a copy, so the timeline keeps the old places until this call.
      timeline->setOverlays(overlays);
    }
    if (look.failed) {
      // Nothing here creates that folder, so the export has nowhere to write and the error shown
      // is its own.
      editor->exportTo(QUrl::fromLocalFile(scratch().filePath("missing-folder/out.mp4")));
      spin([editor] { return editor->hasExportError(); });
    }
    // Without a player there is nothing to wait for; with one, the page is held back until the
    // preview has a picture.
    spin([editor] { return !editor->player() || !editor->player()->currentFrame().isNull(); });
    return QVariantMap{{"editor", QVariant::fromValue(editor)}, {"showProgress", look.progress}};
  };
}

}  // namespace

std::vector<Page> editorPages() {
  const QUrl page("qrc:/Pelorin/Gallery/EditorPage.qml");
  return {
      {"editor-empty", page, editorFixture({})},
      {"editor-one-clip", page, editorFixture({.clips = 1})},
      {"editor-clips-overlays", page, editorFixture({.clips = 3, .overlays = 2})},
      {"editor-exporting", page, editorFixture({.clips = 1, .progress = 0.425})},
      {"editor-failed", page, editorFixture({.clips = 1, .failed = true})},
  };
}

}  // namespace pelorin::ui::gallery
