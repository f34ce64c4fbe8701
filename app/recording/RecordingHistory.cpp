#include "RecordingHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <optional>

namespace pelorin::recording {

namespace {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpochOffset = 978307200.0;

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
  if (!o["id"].isString() || o["id"].toString().size() != 36 || e.id.isNull() || !o["url"].isString() ||
      !e.url.isValid() || e.url.isRelative() || !o["date"].isDouble() || !o["duration"].isDouble())
    return std::nullopt;
  if (type == "audio")
    e.type = RecordingType::audio;
  else if (type == "video")
    e.type = RecordingType::video;
  else
    return std::nullopt;
  e.date = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(std::llround((o["date"].toDouble() + kReferenceEpochOffset) * 1000.0)), Qt::UTC);
  e.duration = o["duration"].toDouble();
  return e;
}

QJsonObject encode(const RecordingEntry& e) {
  QJsonObject o;
  o["id"] = e.id.toString(QUuid::WithoutBraces).toUpper();
  o["url"] = e.url.toString(QUrl::FullyEncoded);
  o["type"] = typeName(e.type);
  o["date"] = static_cast<double>(e.date.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpochOffset;
  o["duration"] = e.duration;
  return o;
}

}  // namespace

QString RecordingEntry::formattedDuration() const {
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
  QFile file(storageURL_.toLocalFile());
  if (!file.open(QIODevice::ReadOnly)) return;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return;
  QList<RecordingEntry> loaded;
  for (const QJsonValue& value : doc.array()) {
    std::optional<RecordingEntry> entry = decode(value);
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
  entries_.prepend({QUuid::createUuid(), url, type, QDateTime::currentDateTimeUtc(), duration});
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  emit entriesChanged();
  save();
}

void RecordingHistory::remove(const QUuid& id) {
  const auto removed = entries_.removeIf([&](const RecordingEntry& e) { return e.id == id; });
  if (removed > 0) emit entriesChanged();
  save();
}

void RecordingHistory::save() {
  QJsonArray array;
  for (const RecordingEntry& e : entries_) array.append(encode(e));
  QSaveFile file(storageURL_.toLocalFile());
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
  file.commit();
}

}  // namespace pelorin::recording
