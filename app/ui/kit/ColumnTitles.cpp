/*
 * Gives all headers under one column a common title size. Attached objects form a chain up the
 * item tree; scopeChanged travels down it, and each header then looks up its nearest column again,
 * joins that column's member set and takes the smallest fit. Joining, leaving or changing a fit
 * recomputes the set.
 */
#include "ColumnTitles.h"

#include <QQuickItem>
#include <QtQml/qqml.h>
#include <algorithm>

namespace pelorin::ui {

ColumnTitles::ColumnTitles(QObject* attachee) : QObject(attachee), item_(qobject_cast<QQuickItem*>(attachee)) {
  if (item_) {
    connect(item_, &QQuickItem::parentChanged, this, &ColumnTitles::followParent);
    followParent();
  }
}

ColumnTitles::~ColumnTitles() {
  leave();
  // A column that goes first goes with its headers (they are below it).
  for (ColumnTitles* member : std::as_const(members_)) member->joined_ = nullptr;
}

ColumnTitles* ColumnTitles::qmlAttachedProperties(QObject* object) { return new ColumnTitles(object); }

void ColumnTitles::setColumn(bool column) {
  if (column == column_) return;
  column_ = column;
  emit columnChanged();
  // Headers below move to their new column through this signal; rejoin() then settles this
  // object's own membership.
  emit scopeChanged();
  rejoin();
}

void ColumnTitles::setFit(double fit) {
  if (fit_ == fit) return;
  fit_ = fit;
  emit fitChanged();
  rejoin();
}

void ColumnTitles::resetFit() {
  if (!fit_) return;
  fit_.reset();
  emit fitChanged();
  rejoin();
}

// Every ancestor gets an attached object of its own, so a column marked
// anywhere above is found through the chain of parents, and a change of
// any ancestor's parent reaches this header.
void ColumnTitles::followParent() {
  // Without this, a former parent would go on triggering rejoins.
  disconnect(parentConnection_);
  parent_ = nullptr;
  if (QQuickItem* parent = item_->parentItem()) {
    parent_ = qobject_cast<ColumnTitles*>(qmlAttachedPropertiesObject<ColumnTitles>(parent, true));
    if (parent_) parentConnection_ = connect(parent_, &ColumnTitles::scopeChanged, this, [this] {
      // A column is its own scope, so changes above it stop here and do not concern the headers
      // below.
      if (!column_) emit scopeChanged();
      rejoin();
    });
  }
  if (!column_) emit scopeChanged();
  rejoin();
}

ColumnTitles* ColumnTitles::scope() const {
  if (column_) return const_cast<ColumnTitles*>(this);
  return parent_ ? parent_->scope() : nullptr;
}

void ColumnTitles::rejoin() {
  // Only a header with a fit that is not itself a column joins one; resetting the fit therefore
  // leaves the column.
  ColumnTitles* column = fit_ && !column_ ? (parent_ ? parent_->scope() : nullptr) : nullptr;
  if (column != joined_) {
    leave();
    join(column);
  } else if (joined_) {
    joined_->recomputeMembers();
  }
  // Outside a column the size is the header's own fit, or 0 without one.
  if (!joined_) setSize(fit());
}

void ColumnTitles::join(ColumnTitles* column) {
  joined_ = column;
  if (!column) return;
  column->members_.insert(this);
  column->recomputeMembers();
}

void ColumnTitles::leave() {
  if (!joined_) return;
  ColumnTitles* column = joined_;
  joined_ = nullptr;
  column->members_.remove(this);
  column->recomputeMembers();
}

void ColumnTitles::recomputeMembers() {
  double smallest = 0;
  // Zero means nothing measured yet: fits 18, 14, 16 give 18, 14, 14.
  for (const ColumnTitles* member : std::as_const(members_))
    smallest = smallest > 0 ? std::min(smallest, member->fit()) : member->fit();
  for (ColumnTitles* member : std::as_const(members_)) member->setSize(smallest);
}

void ColumnTitles::setSize(double size) {
  if (size == size_) return;
  size_ = size;
  emit sizeChanged();
}

}  // namespace pelorin::ui
