/*
 * Shows the start of the recording history as list rows without copying it: rowCount and data read
 * the history directly, and its change signal leads to a full model reset. Row actions first check
 * the row against rowCount, which also covers a missing history, and then emit a signal, call a
 * replaceable function or pass the request to the history. Row numbers equal positions in the
 * history's own list.
 */
#include "RecordingHistoryModel.h"

#include <QFileInfo>

#include "FileManagerReveal.h"
#include "OpenVideoPanel.h"
#include "RecordingHistory.h"

namespace pelorin::ui::recording {

using pelorin::recording::RecordingEntry;
using pelorin::recording::RecordingHistory;
using pelorin::recording::RecordingType;

QString recordingDateText(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

RecordingHistoryModel::RecordingHistoryModel(QObject* parent)
    : QAbstractListModel(parent),
      runOpenPanel_(runOpenVideoPanel),
      reveal_([](const QUrl& url) { pelorin::recording::showInFileManager(url); }) {}

QObject* RecordingHistoryModel::historyObject() const { return history_.data(); }

void RecordingHistoryModel::setHistoryObject(QObject* object) {
  auto* history = qobject_cast<RecordingHistory*>(object);
  if (history == history_) return;
  // Cuts every connection from the old history to this model, so its later changes no longer reset
  // the rows.
  if (history_) disconnect(history_, nullptr, this, nullptr);
  history_ = history;
  if (history_) connect(history_, &RecordingHistory::entriesChanged, this, &RecordingHistoryModel::reload);
  reload();
  emit historyChanged();
}

void RecordingHistoryModel::setLimit(int limit) {
  // Limited before the comparison, so -5 counts as 0 and rowCount never turns negative.
  limit = std::max(limit, 0);
  if (limit == limit_) return;
  limit_ = limit;
  reload();
  emit limitChanged();
}

bool RecordingHistoryModel::historyEmpty() const { return !history_ || history_->entries().isEmpty(); }

void RecordingHistoryModel::reload() {
  // Nothing happens between the two calls because the model caches no rows; the reset itself makes
  // views read everything again.
  beginResetModel();
  endResetModel();
  emit countChanged();
}

int RecordingHistoryModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a child of a row, and a flat list has none.
  if (parent.isValid() || !history_) return 0;
  return std::min(int(history_->entries().size()), limit_);
}

QVariant RecordingHistoryModel::data(const QModelIndex& index, int role) const {
  // With no history rowCount is 0, so this test also protects the dereference below. Rows beyond
  // the limit get an empty value too.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const RecordingEntry& entry = history_->entries()[index.row()];
  const QString path = entry.url.toLocalFile();
  switch (role) {
    case FileNameRole:
      return entry.url.fileName();
    case ExtensionRole:
      // Takes only the part after the last dot: "a.b.mov" gives "MOV".
      return QFileInfo(entry.url.path()).suffix().toUpper();
    case DurationRole:
      return entry.formattedDuration();
    case DateRole:
      return recordingDateText(entry.date);
    case IsVideoRole:
      return entry.type == RecordingType::video;
    case FileExistsRole:
      // Asks the disk at each read; views learn of a vanished file only when they read again,
      // which recheckFiles brings about.
      return QFileInfo::exists(path);
    case UrlRole:
      return entry.url;
    default:
      return {};
  }
}

QHash<int, QByteArray> RecordingHistoryModel::roleNames() const {
  return {{FileNameRole, "fileName"}, {ExtensionRole, "extension"},   {DurationRole, "durationText"},
          {DateRole, "dateText"},     {IsVideoRole, "isVideo"},       {FileExistsRole, "fileExists"},
          {UrlRole, "url"}};
}

void RecordingHistoryModel::chooseVideoToEdit() {
  if (!runOpenPanel_) return;
  if (const std::optional<QUrl> chosen = runOpenPanel_()) emit editVideo(*chosen);
}

void RecordingHistoryModel::edit(int row) {
  if (row < 0 || row >= rowCount()) return;
  const RecordingEntry& entry = history_->entries()[row];
  // Rows of another type are ignored without a signal.
  if (entry.type == RecordingType::video) emit editVideo(entry.url);
}

void RecordingHistoryModel::reveal(int row) {
  if (row < 0 || row >= rowCount() || !reveal_) return;
  reveal_(history_->entries()[row].url);
}

void RecordingHistoryModel::remove(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Removal goes by the entry's id, not by its row.
  history_->remove(history_->entries()[row].id);
}

void RecordingHistoryModel::recheckFiles() {
  // Naming one role spares views from reading the rest again. Without rows there is no valid index
  // to report, hence the test.
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {FileExistsRole});
}

}  // namespace pelorin::ui::recording
