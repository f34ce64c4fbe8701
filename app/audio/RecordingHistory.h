#pragma once
// The store of recent recordings, as the engine creates it: an empty list
// with its storage file. The entries, their file format and the additions
// join it with the recording views.
#include <QObject>
#include <QUrl>

namespace pelorin::audio {

class RecordingHistory : public QObject {
  Q_OBJECT

 public:
  explicit RecordingHistory(QUrl storageURL, QObject* parent = nullptr);

  // "recording_history.json" in the program's data folder "Pelorin"
  // ($XDG_DATA_HOME, else ~/.local/share); the folder is created when missing.
  static QUrl defaultStorageURL();

  const QUrl& storageURL() const { return storageURL_; }
  int entryCount() const { return 0; }
  // Reads the storage file; an unreadable store leaves the list empty.
  void load();

 private:
  QUrl storageURL_;
};

}  // namespace pelorin::audio
