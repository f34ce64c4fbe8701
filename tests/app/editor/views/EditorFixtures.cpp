/*
 * Builds editors and timelines for the tests, with their files in a temporary folder. The movie is
 * encoded once and shared by the clips of later editors, while overlay pictures are written anew
 * on each call. An editor's preview reports through a queue that nothing else runs, so editor()
 * pumps it by hand until a first picture is there. The small accessors index with at(), so a wrong
 * index throws.
 */
#include "EditorFixtures.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QThread>

#include "ClipLoader.h"
#include "../support/MovieFixture.h"

namespace pelorin::editor::test {

EditorFixtures::EditorFixtures(QObject* parent) : QObject(parent) {}

EditorFixtures::~EditorFixtures() = default;

QString EditorFixtures::movie() {
  const QString path = dir_.filePath("Grabacion.mp4");
  // Encoding is the slow part, so an existing file is reused. 40 frames at 10 fps make the 4
  // seconds.
  if (!QFile::exists(path))
    writeMovie(path.toStdString(), {.width = 320, .height = 180, .frames = 40, .fps = 10, .tone = false,
                                    .paint = [](QImage& image, int) {
                                      QPainter p(&image);
                                      p.fillRect(image.rect(), QColor(40, 44, 52));
                                      p.fillRect(20, 20, 180, 24, QColor(220, 220, 225));
                                      p.fillRect(20, 60, 280, 90, QColor(70, 120, 200));
                                    }});
  return path;
}

EditorViewModel* EditorFixtures::editor(int clips, int overlays) {
  auto* settings = new ExportSettings(this);
  auto* timeline = new TimelineModel({}, {}, settings, this);
  auto* model = new EditorViewModel(QUrl::fromLocalFile(movie()), timeline, queue_, {}, this);
  std::vector<VideoClip> list;
  for (int i = 0; i < clips; ++i)
    if (auto clip = loadClipNow(QUrl::fromLocalFile(movie()))) list.push_back(*clip);
  // A clip that fails to load is left out, so the timeline can hold fewer than asked for.
  timeline->setClips(list);
  if (clips > 0) model->refreshPreview();
  QList<QUrl> pictures;
  for (int i = 0; i < overlays; ++i) {
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(i % 2 ? QColor(240, 180, 40) : QColor(230, 70, 90));
    const QString path = dir_.filePath(QString("logo%1.png").arg(i));
    picture.save(path);
    pictures << QUrl::fromLocalFile(path);
  }
  model->addOverlayFiles(pictures);
  // Let the player's first picture arrive; a preview that never shows one
  // is no editor to test with.
  if (clips > 0) {
    QDeadlineTimer deadline(60'000);
    // The preview's results wait in the manual queue, so each round runs what has arrived and then
    // sleeps briefly. Without the pumping the loop would last the full minute.
    while (model->player() && model->player()->currentFrame().isNull() && !deadline.hasExpired()) {
      queue_.runPending();
      QThread::msleep(5);
    }
    // The loop also ends when there is no player or time is up, so the outcome is checked again
    // before the editor is handed out.
    if (!model->player() || model->player()->currentFrame().isNull()) {
      qWarning("the editor's preview never showed its first picture");
      return nullptr;
    }
  }
  queue_.runPending();
  return model;
}

TimelineModel* EditorFixtures::timeline(const QList<double>& lengths) {
  auto* settings = new ExportSettings(this);
  std::vector<VideoClip> clips;
  int n = 0;
  for (double seconds : lengths) {
    const auto length = media::MediaTime::fromSeconds(seconds, 600);
    // No file is made at these paths. The length serves as both source duration and trim end, so
    // {2, 3.5} gives clip0.mp4 trimmed 0 to 2 and clip1.mp4 trimmed 0 to 3.5.
    clips.push_back({QUuid::createUuid(), QUrl::fromLocalFile(QString("/clips/clip%1.mp4").arg(n++)), length,
                     media::MediaTime::zero(), length, QSizeF(1920, 1080), false});
  }
  return new TimelineModel(std::move(clips), {}, settings, this);
}

QStringList EditorFixtures::clipNames(TimelineModel* timeline) const {
  QStringList names;
  for (const auto& clip : timeline->clips()) names << clip.url.fileName();
  return names;
}

double EditorFixtures::trimStart(TimelineModel* timeline, int index) const {
  return timeline->clips().at(std::size_t(index)).trimStart.seconds();
}

double EditorFixtures::trimEnd(TimelineModel* timeline, int index) const {
  return timeline->clips().at(std::size_t(index)).trimEnd.seconds();
}

void EditorFixtures::exportTo(EditorViewModel* editor, const QString& name) {
  editor->exportTo(QUrl::fromLocalFile(dir_.filePath(name)));
}

QRectF EditorFixtures::overlayRect(EditorViewModel* editor, int index) const {
  return editor->timeline()->overlays().at(std::size_t(index)).rect;
}

}  // namespace pelorin::editor::test
