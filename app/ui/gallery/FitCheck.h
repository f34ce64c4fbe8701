#pragma once
// Looks over a rendered window for the faults a cramped layout makes: a text
// that is elided or cut off, and a control (anything that takes the mouse)
// that reaches outside the window or outside the sidebar column it sits in,
// where the user cannot reach it. Content of a scroll view counts as reachable
// along the directions it scrolls; hidden and fully transparent items are
// skipped. A sidebar column is an item named "controlPanel" or
// "sidebarColumn". A text whose `freeText` property is true (a name of the
// user's or the machine's, of any length) may be elided; the interface's own
// texts may not.
#include <QRectF>
#include <QString>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace pelorin::ui::gallery {

struct FitProblem {
  QString item;  // where the item sits: its named ancestors and its text
  QString what;  // "elided", "outside the window", "outside the sidebar column"
};

std::vector<FitProblem> fitProblems(QQuickWindow& window);
// The same for one item's subtree, against `bounds` in scene coordinates.
std::vector<FitProblem> fitProblems(QQuickItem& root, const QRectF& bounds);

}  // namespace pelorin::ui::gallery
