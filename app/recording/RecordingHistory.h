#pragma once
// The list of recent recordings, newest first, at most 50, kept in
// "recording_history.json" in the program's data folder. Only local files
// (file: URLs) are listed; entries whose file is gone are dropped at load.
// Only a regular file of at most kMaxFileBytes is read (opened without
// blocking), and at most kMaxEntries entries are taken from it; anything
// else loads nothing and is left as it is. Every change rewrites the file
// through a temporary file and a rename, so a crash mid-write leaves the
// previous list intact; a link at the path is written through to its file.
// Main thread only.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstddef>

namespace pelorin::recording {

enum class RecordingType { audio, video };

struct RecordingEntry {
  QUuid id;
  QUrl url;
  RecordingType type = RecordingType::audio;
  QDateTime date;
  double duration = 0;

  // "m:ss" with minutes not folded into hours (3725 s gives 62:05).
  QString formattedDuration() const;
  friend bool operator==(const RecordingEntry&, const RecordingEntry&) = default;
};

class RecordingHistory : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxEntries = 50;
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  explicit RecordingHistory(QUrl storageURL, QObject* parent = nullptr);

  // "recording_history.json" in the folder "Pelorin" of $XDG_DATA_HOME (else
  // ~/.local/share); the folder is created when missing.
  static QUrl defaultStorageURL();

  const QUrl& storageURL() const { return storageURL_; }
  const QList<RecordingEntry>& entries() const { return entries_; }
  int entryCount() const { return static_cast<int>(entries_.size()); }

  // Reads the file; an unreadable or invalid file leaves the list as it is.
  // Stored dates and durations are clamped to finite spans.
  void load();
  // Non-file URLs are ignored.
  void add(const QUrl& url, RecordingType type, double duration);
  void addAudio(const QUrl& url, double duration) { add(url, RecordingType::audio, duration); }
  void addVideo(const QUrl& url, double duration) { add(url, RecordingType::video, duration); }
  void remove(const QUuid& id);
  // Writes the list; failures are ignored (the list in memory stays right).
  void save();

 signals:
  void entriesChanged();

 private:
  QUrl storageURL_;
  QList<RecordingEntry> entries_;
};

}  // namespace pelorin::recording
