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
//
// Two faults of drawing zoomed are looked for too: an outline (a rectangle's
// border) or a line (a rectangle at most 1.4 points thick) that does not
// cover a whole number of device pixels, at least one, as drawn, so that a
// side of it can vanish or come out thicker than the others (circles and
// level bars aside); and module titles (the texts named "title" of module
// headers) of one sidebar column drawn at different sizes.
#include <QRectF>
#include <QString>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace pelorin::ui::gallery {

struct FitProblem {
  QString item;  // where the item sits: its named ancestors and its text
  QString what;  // "elided", "outside the window", "outside the sidebar column",
                 // "outline off whole device pixels", "line off whole device
                 // pixels", "title size unlike its column's"
};

std::vector<FitProblem> fitProblems(QQuickWindow& window);
// The same for one item's subtree, against `bounds` in scene coordinates.
std::vector<FitProblem> fitProblems(QQuickItem& root, const QRectF& bounds);

}  // namespace pelorin::ui::gallery
