#include "FitCheck.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <map>

namespace pelorin::ui::gallery {
namespace {

constexpr double kTolerance = 0.5;
// How far from a whole number of device pixels a stroke may be (rounding of
// the zoom's own digits), and how far two titles' sizes.
constexpr double kPixelSlack = 0.02;
constexpr double kTitleSlack = 0.5;
// A filled rectangle at most this thick is a line: a point on whole device
// pixels is at most 4/3 of a point (two pixels at zoom 1.5). Level bars
// start thicker.
constexpr double kLineThickness = 1.4;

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

bool isRectangle(const QQuickItem* item) { return inherits(item, "QQuickRectangle"); }

// Device pixels per point along each axis where the item is drawn.
QPointF pixelsPerPoint(const QQuickItem* item) {
  const double ratio = item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
  const QPointF origin = item->mapToScene(QPointF(0, 0));
  const QPointF across = item->mapToScene(QPointF(1, 0)) - origin;
  const QPointF down = item->mapToScene(QPointF(0, 1)) - origin;
  return {std::hypot(across.x(), across.y()) * ratio, std::hypot(down.x(), down.y()) * ratio};
}

bool wholePixels(double pixels) { return pixels >= 1 - kPixelSlack && std::abs(pixels - std::round(pixels)) <= kPixelSlack; }

QString pixelsText(double pixels) { return QString::number(pixels, 'f', 2) + QStringLiteral(" px"); }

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

// A rectangle's outline, and a thin filled rectangle, must cover whole
// device pixels on every side, or a side drawn at a fraction of one can
// vanish (or come out thicker than the others).
void checkStrokes(const QQuickItem* item, std::vector<FitProblem>& problems) {
  if (!isRectangle(item) || item->width() <= 0 || item->height() <= 0) return;
  const QPointF scale = pixelsPerPoint(item);
  const QObject* border = item->property("border").value<QObject*>();
  const double borderWidth = border ? border->property("width").toDouble() : 0;
  const QColor borderColor = border ? border->property("color").value<QColor>() : QColor();
  // A border nobody set reads as 1 point of opaque black, and is not drawn.
  const bool untouched = borderWidth == 1 && borderColor == QColor(Qt::black);
  // A circle's outline has no straight side to lose.
  const bool round = item->property("radius").toDouble() >= std::min(item->width(), item->height()) / 2 - 0.01;
  if (borderWidth > 0 && borderColor.alpha() > 0 && !untouched) {
    if (round) return;
    // The border of a rectangle too small for it fills it.
    const double across = std::min(borderWidth, item->width() / 2) * scale.x();
    const double down = std::min(borderWidth, item->height() / 2) * scale.y();
    if (!wholePixels(across) || !wholePixels(down))
      problems.push_back({describe(item), QStringLiteral("outline off whole device pixels (%1)")
                                              .arg(pixelsText(wholePixels(across) ? down : across))});
    return;
  }
  if (item->property("color").value<QColor>().alpha() == 0) return;
  const bool vertical = item->width() <= kLineThickness && item->height() > 2 * item->width();
  const bool horizontal = item->height() <= kLineThickness && item->width() > 2 * item->height();
  if (!vertical && !horizontal) return;
  const double thickness = vertical ? item->width() * scale.x() : item->height() * scale.y();
  if (!wholePixels(thickness))
    problems.push_back({describe(item), QStringLiteral("line off whole device pixels (%1)").arg(pixelsText(thickness))});
}

// The size a title is drawn at, in device pixels: the height of one of its
// lines as laid out (a text that shrinks to fit keeps its nominal font size).
double drawnTitleSize(const QQuickItem* title) {
  const int lines = std::max(1, title->property("lineCount").toInt());
  return title->property("contentHeight").toDouble() / lines * pixelsPerPoint(title).y();
}

void collectTitles(const QQuickItem* item, double opacity, std::vector<const QQuickItem*>& titles) {
  if (!item->isVisible()) return;
  opacity *= item->opacity();
  if (opacity <= 0.01) return;
  const QQuickItem* parent = item->parentItem();
  if (isText(item) && item->objectName() == QLatin1String("title") && parent &&
      QLatin1String(parent->metaObject()->className()).startsWith(QLatin1String("SwissModuleHeader")) &&
      !item->property("text").toString().isEmpty())
    titles.push_back(item);
  for (const QQuickItem* child : item->childItems()) collectTitles(child, opacity, titles);
}

// Every title of a column at the size most of them have.
void checkTitles(const QQuickItem* column, std::vector<FitProblem>& problems) {
  std::vector<const QQuickItem*> titles;
  collectTitles(column, 1.0, titles);
  if (titles.size() < 2) return;
  std::map<long, int> votes;  // by size in tenths of a pixel
  for (const QQuickItem* title : titles) ++votes[std::lround(drawnTitleSize(title) * 10)];
  const long usual = std::max_element(votes.begin(), votes.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (const QQuickItem* title : titles) {
    const double size = drawnTitleSize(title);
    if (std::abs(size - usual / 10.0) > kTitleSlack)
      problems.push_back({describe(title), QStringLiteral("title size unlike its column's (%1 beside %2)")
                                               .arg(pixelsText(size), pixelsText(usual / 10.0))});
  }
}

void check(const QQuickItem* item, double opacity, const QRectF& bounds, std::vector<FitProblem>& problems) {
  if (!item->isVisible()) return;
  opacity *= item->opacity();
  if (opacity <= 0.01) return;
  checkStrokes(item, problems);
  if (isColumn(item)) checkTitles(item, problems);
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
