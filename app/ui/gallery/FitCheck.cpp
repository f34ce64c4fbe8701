#include "FitCheck.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

namespace pelorin::ui::gallery {
namespace {

constexpr double kTolerance = 0.5;

bool inherits(const QObject* object, const char* className) {
  for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass())
    if (qstrcmp(meta->className(), className) == 0) return true;
  return false;
}

bool isText(const QQuickItem* item) {
  return inherits(item, "QQuickText") || inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit");
}

bool isFlickable(const QQuickItem* item) { return inherits(item, "QQuickFlickable"); }

bool isColumn(const QQuickItem* item) {
  return item->objectName() == QLatin1String("controlPanel") || item->objectName() == QLatin1String("sidebarColumn");
}

// Whatever the user can press: mouse areas, controls, scroll views and items
// with pointer handlers.
bool isControl(const QQuickItem* item) {
  if (item->acceptedMouseButtons() != Qt::NoButton) return true;
  for (const QObject* child : item->children())
    if (inherits(child, "QQuickPointerHandler")) return true;
  return false;
}

struct Directions {
  bool horizontal = false;
  bool vertical = false;
};

Directions flickDirections(const QQuickItem* flickable) {
  const int direction = flickable->property("flickableDirection").toInt();
  const double contentWidth = flickable->property("contentWidth").toDouble();
  const double contentHeight = flickable->property("contentHeight").toDouble();
  switch (direction) {
    case 1: return {true, false};
    case 2: return {false, true};
    case 3: return {true, true};
    case 0xc: return {contentWidth > flickable->width(), contentHeight > flickable->height()};
    default: return {contentWidth != flickable->width(), contentHeight != flickable->height()};
  }
}

// The rectangle a scroll view's content spans, in scene coordinates.
QRectF contentRect(const QQuickItem* flickable) {
  auto* content = flickable->property("contentItem").value<QQuickItem*>();
  if (!content) return flickable->mapRectToScene(flickable->boundingRect());
  double width = flickable->property("contentWidth").toDouble();
  double height = flickable->property("contentHeight").toDouble();
  if (width < 0) width = content->width();
  if (height < 0) height = content->height();
  return content->mapRectToScene(QRectF(0, 0, width, height));
}

// Where an item may lie, axis by axis: the innermost scroll view that scrolls
// along an axis bounds it by its content; otherwise the sidebar column (across)
// and the window do.
struct Allowed {
  double left, right, top, bottom;
  const char* across;  // what bounds the item across
  const char* down;
};

Allowed allowedFor(const QQuickItem* item, const QRectF& bounds) {
  Allowed allowed{bounds.left(), bounds.right(), bounds.top(), bounds.bottom(), "outside the window",
                  "outside the window"};
  bool acrossSet = false;
  bool downSet = false;
  const QQuickItem* from = item;
  for (const QQuickItem* p = item->parentItem(); p && !(acrossSet && downSet); from = p, p = p->parentItem()) {
    // Only the scrolled content moves; the scroll view's own parts (its
    // scroll bars) stay inside its frame.
    if (isFlickable(p) && from == p->property("contentItem").value<QQuickItem*>()) {
      const Directions d = flickDirections(p);
      const QRectF c = contentRect(p);
      if (d.horizontal && !acrossSet) {
        allowed.left = c.left();
        allowed.right = c.right();
        allowed.across = "outside its scroll area";
        acrossSet = true;
      }
      if (d.vertical && !downSet) {
        allowed.top = c.top();
        allowed.bottom = c.bottom();
        allowed.down = "outside its scroll area";
        downSet = true;
      }
    }
    if (isColumn(p) && !acrossSet) {
      const QRectF r = p->mapRectToScene(p->boundingRect());
      allowed.left = std::max(allowed.left, r.left());
      allowed.right = std::min(allowed.right, r.right());
      allowed.across = "outside the sidebar column";
      acrossSet = true;
    }
  }
  return allowed;
}

QString describe(const QQuickItem* item) {
  QStringList path;
  for (const QQuickItem* p = item; p; p = p->parentItem())
    if (!p->objectName().isEmpty()) path.prepend(p->objectName());
  QString kind = QString::fromLatin1(item->metaObject()->className());
  kind = kind.section(QLatin1String("_QML"), 0, 0);
  QString text;
  if (isText(item)) text = QStringLiteral(" \"%1\"").arg(item->property("text").toString());
  return QStringLiteral("%1 %2%3").arg(path.join(QLatin1Char('/')), kind, text).trimmed();
}

void check(const QQuickItem* item, double opacity, const QRectF& bounds, std::vector<FitProblem>& problems) {
  if (!item->isVisible()) return;
  opacity *= item->opacity();
  if (opacity <= 0.01) return;
  const bool text = isText(item);
  const bool control = isControl(item);
  if ((text || control) && item->width() > 0 && item->height() > 0) {
    if (text && item->property("truncated").toBool() && !item->property("freeText").toBool())
      problems.push_back({describe(item), QStringLiteral("elided")});
    const QRectF r = item->mapRectToScene(item->boundingRect());
    const Allowed allowed = allowedFor(item, bounds);
    if (r.left() < allowed.left - kTolerance || r.right() > allowed.right + kTolerance)
      problems.push_back({describe(item), QString::fromLatin1(allowed.across)});
    else if (r.top() < allowed.top - kTolerance || r.bottom() > allowed.bottom + kTolerance)
      problems.push_back({describe(item), QString::fromLatin1(allowed.down)});
  }
  for (const QQuickItem* child : item->childItems()) check(child, opacity, bounds, problems);
}

}  // namespace

std::vector<FitProblem> fitProblems(QQuickItem& root, const QRectF& bounds) {
  std::vector<FitProblem> problems;
  check(&root, 1.0, bounds, problems);
  return problems;
}

std::vector<FitProblem> fitProblems(QQuickWindow& window) {
  return fitProblems(*window.contentItem(), QRectF(0, 0, window.width(), window.height()));
}

}  // namespace pelorin::ui::gallery
