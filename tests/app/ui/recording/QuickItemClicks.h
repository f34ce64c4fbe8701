#pragma once
// Finding a view's items by object name and clicking them, as the Studio's
// end-to-end tests drive the window.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace pelorin::ui::recording::views_test {

// By object name among the visual children, as Quick Test's findChild does.
inline QQuickItem* child(QQuickItem* parent, const char* name) {
  if (!parent) return nullptr;
  for (QQuickItem* item : parent->childItems()) {
    if (item->objectName() == QLatin1String(name)) return item;
    if (QQuickItem* found = child(item, name)) return found;
  }
  return nullptr;
}

inline void click(QQuickWindow& window, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

}  // namespace pelorin::ui::recording::views_test
