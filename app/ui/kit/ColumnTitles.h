#pragma once
// One title size for a column of modules. Each module header says the
// largest size at which its title fits on its line (`fit`); every header
// under the same column draws its title at the smallest of these (`size`),
// so when one title must shrink, its neighbours shrink alike instead of one
// column showing two or three title sizes. The column is the nearest
// ancestor that sets `ColumnTitles.column: true`; a header outside any
// column keeps its own fit.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQuickItem;

namespace pelorin::ui {

class ColumnTitles : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ColumnTitles is an attached property")
  QML_ATTACHED(ColumnTitles)
  Q_PROPERTY(bool column READ column WRITE setColumn NOTIFY columnChanged)
  Q_PROPERTY(double fit READ fit WRITE setFit RESET resetFit NOTIFY fitChanged)
  Q_PROPERTY(double size READ size NOTIFY sizeChanged)

 public:
  explicit ColumnTitles(QObject* attachee);
  ~ColumnTitles() override;
  static ColumnTitles* qmlAttachedProperties(QObject* object);

  bool column() const { return column_; }
  void setColumn(bool column);
  double fit() const { return fit_.value_or(0); }
  void setFit(double fit);
  void resetFit();
  // The size this header's title takes: the smallest fit in its column (0
  // while it has no fit of its own).
  double size() const { return size_; }

 signals:
  void columnChanged();
  void fitChanged();
  void sizeChanged();
  // The column this object belongs to changed.
  void scopeChanged();

 private:
  ColumnTitles* scope() const;
  void followParent();
  void rejoin();
  void join(ColumnTitles* column);
  void leave();
  void recomputeMembers();
  void setSize(double size);

  QQuickItem* item_;
  QPointer<ColumnTitles> parent_;
  QMetaObject::Connection parentConnection_;
  bool column_ = false;
  std::optional<double> fit_;
  double size_ = 0;
  QPointer<ColumnTitles> joined_;    // the column this header counts in
  QSet<ColumnTitles*> members_;      // of a column: its headers
};

}  // namespace pelorin::ui
