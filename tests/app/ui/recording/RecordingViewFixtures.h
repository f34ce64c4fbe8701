#pragma once
// What the recording views' Quick Tests bind to: the recording objects (real
// recorders with stand-in files and writer) and a few ways to arrange and
// read their state from QML.
#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QThreadPool>

#include "CaptureSettings.h"
#include "RecordingFormat.h"
#include "RecordingStandIns.h"

namespace pelorin::ui::recording::views_test {

class RecordingViewFixtures : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~RecordingViewFixtures() override { capture::setAccessDeniedForTesting(false); }

  Q_INVOKABLE QObject* objects() {
    auto* o = new gallery::RecordingObjects(this);
    o->screen->onOpenEditor = [this](const QUrl& url) { editorOpened_.append(url); };
    return o;
  }
  Q_INVOKABLE QString audioFormat(QObject* objects) {
    return QString::fromLatin1(rawValue(cast(objects)->audio->selectedFormat()).data());
  }
  Q_INVOKABLE void fillDisk(QObject* objects) {
    cast(objects)->audio->availableSpace = [](const QString&) { return std::optional<qint64>(0); };
  }
  Q_INVOKABLE void denyScreenAccess(bool denied) { capture::setAccessDeniedForTesting(denied); }
  // Adds an entry for a file in the objects' folder (made when `exists`).
  Q_INVOKABLE QUrl addEntry(QObject* objects, const QString& name, bool video, bool exists) {
    auto* o = cast(objects);
    const QUrl url = fileUrl(objects, name);
    if (exists) QFile(url.toLocalFile()).open(QIODevice::WriteOnly);
    o->history->add(url, video ? pelorin::recording::RecordingType::video : pelorin::recording::RecordingType::audio,
                    12);
    return url;
  }
  Q_INVOKABLE QUrl fileUrl(QObject* objects, const QString& name) {
    return QUrl::fromLocalFile(cast(objects)->folder.filePath(name));
  }
  Q_INVOKABLE int entryCount(QObject* objects) { return cast(objects)->history->entryCount(); }
  // Deletes a file behind the program's back, as a file manager would.
  Q_INVOKABLE bool removeFile(const QUrl& url) { return QFile::remove(url.toLocalFile()); }
  // Lets every background fetch finish and its result arrive.
  Q_INVOKABLE void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  Q_INVOKABLE QVariantList editorOpened() const {
    QVariantList urls;
    for (const QUrl& url : editorOpened_) urls.append(url);
    return urls;
  }

 private:
  static gallery::RecordingObjects* cast(QObject* o) { return qobject_cast<gallery::RecordingObjects*>(o); }
  QList<QUrl> editorOpened_;
};

}  // namespace pelorin::ui::recording::views_test
