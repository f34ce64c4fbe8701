#pragma once
// The rows of the recent-recordings list: the first `limit` entries of the
// recording history, newest first, with what each row shows (name,
// extension, duration, "dd/MM HH:mm" date, whether the file is still there)
// and the row actions. The list never changes a recording file: it only
// reads the history and removes entries from it. Main thread only.
#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace pelorin::recording {
class RecordingHistory;
}

namespace pelorin::ui::recording {

class RecordingHistoryModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* history READ historyObject WRITE setHistoryObject NOTIFY historyChanged)
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
  Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY countChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { FileNameRole = Qt::UserRole + 1, ExtensionRole, DurationRole, DateRole, IsVideoRole, FileExistsRole, UrlRole };

  explicit RecordingHistoryModel(QObject* parent = nullptr);

  QObject* historyObject() const;
  void setHistoryObject(QObject* history);
  int limit() const { return limit_; }
  void setLimit(int limit);
  // Whether the history itself is empty (with limit 0 the list may show
  // no rows although the history has entries).
  bool historyEmpty() const;
  int count() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Seams: the open panel (a modal file dialog by default) and the file
  // manager (the desktop's, over D-Bus, by default).
  void setOpenPanel(std::function<std::optional<QUrl>()> panel) { runOpenPanel_ = std::move(panel); }
  void setRevealInFileManager(std::function<void(const QUrl&)> reveal) { reveal_ = std::move(reveal); }

  // Asks for any movie; a confirmed choice is handed to editVideo.
  Q_INVOKABLE void chooseVideoToEdit();
  Q_INVOKABLE void edit(int row);
  Q_INVOKABLE void reveal(int row);
  Q_INVOKABLE void remove(int row);
  // Reads the files' presence again (the window came to the front, say).
  Q_INVOKABLE void recheckFiles();

 signals:
  void historyChanged();
  void limitChanged();
  void countChanged();
  void editVideo(const QUrl& url);

 private:
  void reload();

  QPointer<pelorin::recording::RecordingHistory> history_;
  int limit_ = 50;
  std::function<std::optional<QUrl>()> runOpenPanel_;
  std::function<void(const QUrl&)> reveal_;
};

// The date as the list shows it: "dd/MM HH:mm" in local time.
QString recordingDateText(const QDateTime& date);

}  // namespace pelorin::ui::recording
