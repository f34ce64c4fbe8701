/*
 * Keeps the recordings in memory and mirrors them to disk as one JSON array. load() replaces the
 * list with what decode() accepts, while add() and remove() change it in place and save it through
 * encode(). The signal goes out before the file is written, so a slot that reads entries() sees
 * the new list, but one that reads the file still finds the old one.
 */
#include "RecordingHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/StoreFile.h"

namespace pelorin::recording {

namespace {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpochOffset = 978307200.0;
// Stored dates and durations are brought into these spans (about 3,000
// years either way; a duration never negative).
constexpr double kMaxStoredSeconds = 1e11;

std::filesystem::path localPath(const QUrl& url) { return std::filesystem::path(url.toLocalFile().toStdString()); }

QString typeName(RecordingType type) { return type == RecordingType::audio ? "audio" : "video"; }

std::optional<RecordingEntry> decode(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  for (const char* key : {"id", "url", "type", "date", "duration"})
    if (!o.contains(QLatin1String(key))) return std::nullopt;
  RecordingEntry e;
  e.id = QUuid::fromString(o["id"].toString());
  e.url = QUrl(o["url"].toString(), QUrl::StrictMode);
  const QString type = o["type"].toString();
  // QUuid also parses the form in braces, which has 38 characters; the length of 36 admits only
  // the hyphenated form that encode() writes. Text that does not parse gives a null id.
  if (!o["id"].isString() || o["id"].toString().size() != 36 || e.id.isNull() || !o["url"].isString() ||
      !e.url.isValid() || e.url.isRelative() || !o["date"].isDouble() || !o["duration"].isDouble())
    return std::nullopt;
  if (type == "audio")
    e.type = RecordingType::audio;
  else if (type == "video")
    e.type = RecordingType::video;
  else
    return std::nullopt;
  // Clamping comes before the product so that llround() stays within 64 bits: 1e11 s becomes about
  // 1.01e14 ms. A stored 0 gives 978307200000 ms, the start of 2001.
  const double date = std::clamp(o["date"].toDouble(), -kMaxStoredSeconds, kMaxStoredSeconds);
  e.date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround((date + kReferenceEpochOffset) * 1000.0)),
                                          Qt::UTC);
  e.duration = std::clamp(o["duration"].toDouble(), 0.0, kMaxStoredSeconds);
  return e;
}

QJsonObject encode(const RecordingEntry& e) {
  QJsonObject o;
  o["id"] = e.id.toString(QUuid::WithoutBraces).toUpper();
  o["url"] = e.url.toString(QUrl::FullyEncoded);
  o["type"] = typeName(e.type);
  // The inverse of decode(), exact to the millisecond: 978307201500 ms is stored as 1.5.
  o["date"] = static_cast<double>(e.date.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpochOffset;
  o["duration"] = e.duration;
  return o;
}

}  // namespace

QString RecordingEntry::formattedDuration() const {
  // NaN, infinite and negative durations show as 0:00, and the upper bound keeps the cast within
  // long long. Fractions are cut off, not rounded: 65.9 gives 1:05.
  const double d = std::isfinite(duration) && duration >= 0 && duration < 9.2e18 ? duration : 0;
  const auto s = static_cast<long long>(d);
  return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

RecordingHistory::RecordingHistory(QUrl storageURL, QObject* parent)
    : QObject(parent), storageURL_(std::move(storageURL)) {}

QUrl RecordingHistory::defaultStorageURL() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  const QString folder = base + "/Pelorin";
  QDir().mkpath(folder);
  return QUrl::fromLocalFile(folder + "/recording_history.json");
}

void RecordingHistory::load() {
  const auto bytes = files::readStoreFile(localPath(storageURL_), kMaxFileBytes);
  if (!bytes) return;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return;
  QList<RecordingEntry> loaded;
  const QJsonArray array = doc.array();
  // The limit counts entries kept, not objects read, so those whose file is gone take no place.
  // Objects after the fiftieth kept entry are not decoded, and a broken one there rejects nothing.
  for (qsizetype i = 0; i < array.size() && loaded.size() < kMaxEntries; ++i) {
    std::optional<RecordingEntry> entry = decode(array.at(i));
    if (!entry) return;  // one invalid object makes the whole file unreadable
    // Only local files are listed, and only while they exist.
    if (entry->url.isLocalFile() && QFileInfo::exists(entry->url.toLocalFile())) loaded.push_back(*entry);
  }
  if (loaded == entries_) return;
  entries_ = std::move(loaded);
  emit entriesChanged();
}

void RecordingHistory::add(const QUrl& url, RecordingType type, double duration) {
  if (!url.isLocalFile()) return;
  // Putting the new entry in front means that the cut below removes the oldest.
  entries_.prepend({QUuid::createUuid(), url, type, QDateTime::currentDateTimeUtc(), duration});
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  emit entriesChanged();
  save();
}

void RecordingHistory::remove(const QUuid& id) {
  // An unknown id sends no signal, yet the file is still rewritten.
  const auto removed = entries_.removeIf([&](const RecordingEntry& e) { return e.id == id; });
  if (removed > 0) emit entriesChanged();
  save();
}

void RecordingHistory::save() {
  QJsonArray array;
  for (const RecordingEntry& e : entries_) array.append(encode(e));
  (void)files::writeStoreFile(localPath(storageURL_), QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
}

}  // namespace pelorin::recording
