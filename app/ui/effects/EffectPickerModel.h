#pragma once
// The effect-unit picker's list: the installed effects that the host listed
// at start, narrowed by the search text (name, else manufacturer, contains
// the text, ignoring case; the text is not trimmed), in the host's order. A
// chosen row is loaded through the host; success is announced with loaded(),
// a failure is written to standard output and changes nothing.
#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "ComponentRegistry.h"

namespace pelorin::audio {
class AUHostManager;
}

namespace pelorin::ui {

std::vector<units::EffectComponent> filterComponents(const std::vector<units::EffectComponent>& components,
                                                     const QString& searchText);

class EffectPickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* auHost READ auHost WRITE setAuHost NOTIFY auHostChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { NameRole = Qt::UserRole + 1, ManufacturerRole };

  explicit EffectPickerModel(QObject* parent = nullptr);

  QObject* auHost() const;
  void setAuHost(QObject* host);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  int count() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Starts loading the row's component; rows stay choosable while loading.
  Q_INVOKABLE void select(int row);

 signals:
  void auHostChanged();
  void searchTextChanged();
  void countChanged();
  void loaded();

 private:
  void refilter();

  QPointer<audio::AUHostManager> host_;
  QMetaObject::Connection connection_;
  QString searchText_;
  std::vector<units::EffectComponent> rows_;
};

}  // namespace pelorin::ui
