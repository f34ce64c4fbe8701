/*
 * Holds the storage file's URL and works out its default place; an empty XDG_DATA_HOME counts as
 * unset, and only the folder is created, not the file.
 */
#include "RecordingHistory.h"

#include <QDir>

namespace pelorin::audio {

RecordingHistory::RecordingHistory(QUrl storageURL, QObject* parent)
    : QObject(parent), storageURL_(std::move(storageURL)) {}

QUrl RecordingHistory::defaultStorageURL() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  const QString folder = base + "/Pelorin";
  QDir().mkpath(folder);
  return QUrl::fromLocalFile(folder + "/recording_history.json");
}

void RecordingHistory::load() {}

}  // namespace pelorin::audio
