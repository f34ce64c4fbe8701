/*
 * Maps symbol names to small drawing functions and runs the one asked for. drawSymbol finds the
 * entry in a table built on first use, wraps the caller's painter and style in a Canvas and passes
 * that to the entry, which composes strokes, fills and cut-outs. Coordinates are grid units with y
 * pointing down, so the painter must already be scaled. Shapes are painted in call order, which
 * matters wherever a mark is cut out of a fill.
 */
#include "SymbolDrawings.h"

#include <QPainterPath>
#include <functional>
#include <map>

namespace pelorin::ui {
namespace {

// A small pen over the 24-unit grid: strokes in the symbol colour, fills, and
// knock-outs (clearing to transparent) for the ".fill" symbols with marks inside.
class Canvas {
 public:
  // Keeps references to the painter and the style, so a Canvas must not outlive either of them.
  Canvas(QPainter& p, const SymbolStyle& style) : p_(p), style_(style) {}

  void stroke(const QPainterPath& path, double widthFactor = 1.0) {
    // The width is in grid units and scales with the painter. A factor below 1 thins dense
    // drawings: a stroke width of 2.0 at 0.8 gives 1.6.
    QPen pen(style_.color, style_.strokeWidth * widthFactor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p_.strokePath(path, pen);
  }
  void fill(const QPainterPath& path) { p_.fillPath(path, style_.color); }
  // Strokes or fills in "clear", cutting marks out of a filled shape.
  void knockOut(const QPainterPath& path, bool filled = false) {
    p_.save();
    // Clear makes the covered pixels transparent whatever the source colour, so black here is
    // arbitrary. It needs a target with an alpha channel, and it erases anything already painted
    // there, not just this symbol. The save and restore around it bring back the normal mode for
    // later strokes.
    p_.setCompositionMode(QPainter::CompositionMode_Clear);
    if (filled) {
      p_.fillPath(path, Qt::black);
    } else {
      QPen pen(Qt::black, style_.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p_.strokePath(path, pen);
    }
    p_.restore();
  }
  void line(double x1, double y1, double x2, double y2) { stroke(lineTo(x1, y1, x2, y2)); }
  void poly(std::initializer_list<QPointF> points) { stroke(polyline(points)); }

  static QPainterPath lineTo(double x1, double y1, double x2, double y2) {
    QPainterPath path({x1, y1});
    path.lineTo(x2, y2);
    return path;
  }
  static QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
      if (first) path.moveTo(pt); else path.lineTo(pt);
      first = false;
    }
    // Closing joins the last point to the first with a proper corner instead of leaving two loose
    // ends.
    if (closed) path.closeSubpath();
    return path;
  }
  static QPainterPath circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
  }
  static QPainterPath rect(double x, double y, double w, double h, double r = 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
  }
  // An arc of a circle, angles in degrees counter-clockwise from 3 o'clock.
  static QPainterPath arc(double cx, double cy, double r, double start, double sweep) {
    QPainterPath path;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Without this move, arcTo would first draw a line from the path's origin to the start of the
    // arc. A negative sweep runs clockwise.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    return path;
  }
  // Two short strokes forming an arrow head at `tip`, pointing along (dx, dy).
  void head(QPointF tip, double dx, double dy, double size = 4.5) {
    // The direction is reduced to unit length so the head's size does not depend on the shaft; dx
    // and dy must not both be zero. For a tip at (20.5, 12) pointing right with size 4.5, back is
    // (16, 12) and side is (0, 4.5), so the strokes start at (16, 16.5) and (16, 7.5).
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const QPointF back(tip.x() - ux * size, tip.y() - uy * size);
    const QPointF side(-uy * size, ux * size);
    poly({back + side, tip, back - side});
  }
  void arrow(double x1, double y1, double x2, double y2) {
    line(x1, y1, x2, y2);
    head({x2, y2}, x2 - x1, y2 - y1);
  }
  void exclamation(bool knock, double cx, double top, double bottom) {
    QPainterPath bar = lineTo(cx, top, cx, bottom);
    // The dot's top edge lies 1.9 below the end of the bar. At stroke width 2 the bar's round cap
    // takes 1 of that, leaving a gap of 0.9; heavier strokes narrow it.
    QPainterPath dot = circle(cx, bottom + 3.2, 1.3);
    if (knock) {
      knockOut(bar);
      knockOut(dot, true);
    } else {
      stroke(bar);
      fill(dot);
    }
  }
  void speaker(bool filled) {
    QPainterPath body = polyline({{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}}, true);
    if (filled) fill(body); else stroke(body);
  }
  void box(bool arrowUp, double offset = 0) {
    // An open tray: the top edge is missing between x = 8 and x = 16 so that the arrow can pass
    // through. The offset moves tray and arrow to the left; with 2 the tray spans 3 to 17.
    poly({{8 - offset, 9}, {5 - offset, 9}, {5 - offset, 21}, {19 - offset, 21}, {19 - offset, 9}, {16 - offset, 9}});
    if (arrowUp) {
      arrow(12 - offset, 15, 12 - offset, 2.5);
    } else {
      arrow(12 - offset, 2.5, 12 - offset, 15);
    }
  }
  void photo(double x, double y, double w, double h) {
    stroke(rect(x, y, w, h, 2));
    // The ridge is placed by fractions of the frame so that it fits different sizes. For
    // photo(3.5, 8, 17, 13) the first peak is at x = 3.5 + 6.8 = 10.3 and y = 8 + 5.85 = 13.85.
    poly({{x + 2, y + h - 2}, {x + w * 0.4, y + h * 0.45}, {x + w * 0.65, y + h * 0.7}, {x + w * 0.78, y + h * 0.58},
          {x + w - 2, y + h - 2}});
    fill(circle(x + w * 0.72, y + h * 0.3, 1.4));
  }
  void waveBars(bool knock) {
    const double heights[] = {4, 9, 14, 8, 12, 5};
    for (int i = 0; i < 6; ++i) {
      // The bars run from x = 5.5 to 18.5, centred on y = 12. When cut out they shrink to three
      // quarters to stay inside the disc: the tallest goes from 14 to 10.5, spanning 6.75 to
      // 17.25.
      const double x = 5.5 + i * 2.6, h = heights[i] * (knock ? 0.75 : 1.0);
      QPainterPath bar = lineTo(x, 12 - h / 2, x, 12 + h / 2);
      if (knock) knockOut(bar); else stroke(bar, 0.8);
    }
  }
  void gear(int teeth) {
    QPainterPath outline;
    const double inner = 7.5, outer = 10.5;
    // Steps round the centre in sectors that alternate between tooth tip and valley. With 8 teeth
    // a sector is 22.5 degrees: sector 0 covers -11.25 to 11.25 at radius 10.5 and sector 1 covers
    // 11.25 to 33.75 at 7.5. Neighbours share an angle, so the line joining them is the straight
    // side of a tooth.
    for (int i = 0; i < teeth * 2; ++i) {
      const double r = (i % 2 == 0) ? outer : inner;
      const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
      const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
      const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
      if (i == 0) outline.moveTo(p0); else outline.lineTo(p0);
      outline.lineTo(p1);
    }
    outline.closeSubpath();
    stroke(outline, 0.8);
    stroke(circle(12, 12, 3.2), 0.8);
  }

 private:
  QPainter& p_;
  const SymbolStyle& style_;
};

using Drawing = std::function<void(Canvas&)>;

// Built once, on the first call. Lookup is by exact, case-sensitive name, and the map's key order
// is what makes symbolNames() sorted; a hash table would lose that. A repeated key would silently
// leave a single entry.
const std::map<QString, Drawing>& drawings() {
  static const std::map<QString, Drawing> table{
      {"airpodsmax", [](Canvas& c) {
         // The upper half circle ends at x = 3.5 and 20.5, where the two filled cups cover its
         // ends.
         c.stroke(Canvas::arc(12, 13, 8.5, 0, 180));
         c.fill(Canvas::rect(2.5, 12, 5, 9, 2));
         c.fill(Canvas::rect(16.5, 12, 5, 9, 2));
       }},
      {"arrow.clockwise", [](Canvas& c) {
         c.stroke(Canvas::arc(12, 13, 8, 110, -300));
         c.head({14.8, 5.5}, 1, 0.35, 4);
       }},
      {"arrow.counterclockwise", [](Canvas& c) {
         // The mirror image of arrow.clockwise about x = 12: the start angle 110 becomes 70, the
         // sweep changes sign and the tip moves from 14.8 to 9.2. Change the two together.
         c.stroke(Canvas::arc(12, 13, 8, 70, 300));
         c.head({9.2, 5.5}, -1, 0.35, 4);
       }},
      {"arrow.down.right.and.arrow.up.left", [](Canvas& c) {
         // The head goes on the second point, so these arrows point inwards and stop 3 units apart
         // on each axis. The next entry swaps the end points to point outwards.
         c.arrow(4, 4, 10.5, 10.5);
         c.arrow(20, 20, 13.5, 13.5);
       }},
      {"arrow.up.left.and.arrow.down.right", [](Canvas& c) {
         c.arrow(10.5, 10.5, 4, 4);
         c.arrow(13.5, 13.5, 20, 20);
       }},
      {"arrow.left.arrow.right", [](Canvas& c) {
         c.arrow(20, 8, 4, 8);
         c.arrow(4, 16, 20, 16);
       }},
      {"arrow.right", [](Canvas& c) { c.arrow(3.5, 12, 20.5, 12); }},
      {"arrow.triangle.2.circlepath", [](Canvas& c) {
         // Two arcs of 150 degrees leave gaps at 170 to 200 and 350 to 20 degrees, which the
         // triangles fill. The second triangle is the first one turned half way round the centre.
         c.stroke(Canvas::arc(12, 12, 8, 20, 150));
         c.stroke(Canvas::arc(12, 12, 8, 200, 150));
         c.fill(Canvas::polyline({{17.5, 13.5}, {23, 10.5}, {18.5, 7.5}}, true));
         c.fill(Canvas::polyline({{6.5, 10.5}, {1, 13.5}, {5.5, 16.5}}, true));
       }},
      {"arrow.up.forward.app", [](Canvas& c) {
         // The outline stays open at the upper right corner, where the arrow leaves the box.
         c.poly({{11, 4}, {6, 4}, {4, 6}, {4, 18}, {6, 20}, {18, 20}, {20, 18}, {20, 13}});
         c.arrow(10, 14, 20, 4);
       }},
      {"checkmark", [](Canvas& c) { c.poly({{4.5, 12.5}, {9.5, 18}, {19.5, 5.5}}); }},
      {"checkmark.circle.fill", [](Canvas& c) {
         c.fill(Canvas::circle(12, 12, 10));
         // The cut has to follow the fill, which would otherwise cover the mark again.
         c.knockOut(Canvas::polyline({{7.5, 12.5}, {10.8, 16}, {16.8, 8.2}}));
       }},
      {"chevron.down", [](Canvas& c) { c.poly({{5, 8.5}, {12, 15.5}, {19, 8.5}}); }},
      {"chevron.left", [](Canvas& c) { c.poly({{15.5, 4.5}, {8, 12}, {15.5, 19.5}}); }},
      {"chevron.up.chevron.down", [](Canvas& c) {
         c.poly({{7.5, 9}, {12, 4.5}, {16.5, 9}});
         c.poly({{7.5, 15}, {12, 19.5}, {16.5, 15}});
       }},
      {"circle.fill", [](Canvas& c) { c.fill(Canvas::circle(12, 12, 9)); }},
      {"display", [](Canvas& c) {
         c.stroke(Canvas::rect(2.5, 3.5, 19, 13, 2));
         c.line(12, 16.5, 12, 20);
         c.line(8, 20.5, 16, 20.5);
       }},
      {"doc.on.doc", [](Canvas& c) {
         c.stroke(Canvas::rect(8, 7, 12, 15, 2));
         // Outlines do not hide what lies behind them, so the back sheet is drawn only where it
         // shows beyond the front one.
         c.poly({{5, 17}, {4, 17}, {4, 3}, {14, 3}, {14, 4}});
       }},
      {"exclamationmark.circle.fill", [](Canvas& c) {
         c.fill(Canvas::circle(12, 12, 10));
         c.exclamation(true, 12, 6, 13);
       }},
      {"exclamationmark.triangle", [](Canvas& c) {
         c.stroke(Canvas::polyline({{12, 3}, {22, 20.5}, {2, 20.5}}, true));
         c.exclamation(false, 12, 9, 14);
       }},
      {"exclamationmark.triangle.fill", [](Canvas& c) {
         QPainterPath tri = Canvas::polyline({{12, 2.5}, {22.5, 21}, {1.5, 21}}, true);
         c.fill(tri);
         // Stroking the filled triangle rounds its corners and widens it by half the stroke width.
         // The mark is cut last so that neither step paints over it.
         c.stroke(tri);
         c.exclamation(true, 12, 9, 14);
       }},
      {"film", [](Canvas& c) {
         c.stroke(Canvas::rect(3, 3, 18, 18, 2));
         c.line(7.5, 3, 7.5, 21);
         c.line(16.5, 3, 16.5, 21);
         c.line(3, 12, 7.5, 12);
         c.line(16.5, 12, 21, 12);
       }},
      {"folder", [](Canvas& c) {
         c.stroke(Canvas::polyline({{2.5, 6}, {2.5, 19}, {21.5, 19}, {21.5, 8}, {11.5, 8}, {9.5, 5}, {3.5, 5}}, true));
         c.line(2.5, 10.5, 21.5, 10.5);
       }},
      {"gear", [](Canvas& c) { c.gear(8); }},
      {"gearshape", [](Canvas& c) { c.gear(6); }},
      {"lock.shield", [](Canvas& c) {
         c.stroke(Canvas::polyline({{12, 2.5}, {20, 5.5}, {20, 11}, {12, 21.5}, {4, 11}, {4, 5.5}}, true));
         c.fill(Canvas::rect(9, 11, 6, 5, 1));
         c.stroke(Canvas::arc(12, 11, 2, 0, 180), 0.7);
       }},
      {"menubar.arrow.up.rectangle", [](Canvas& c) {
         c.stroke(Canvas::rect(2.5, 4, 19, 16, 2));
         c.line(2.5, 8, 21.5, 8);
         c.arrow(12, 18, 12, 11);
       }},
      {"mic.fill", [](Canvas& c) {
         c.fill(Canvas::rect(8.5, 2, 7, 12, 3.5));
         // Starting at 180 and sweeping 180 gives the lower half circle. Its lowest point, 10.5 +
         // 6.5 = 17, is where the stem begins.
         c.stroke(Canvas::arc(12, 10.5, 6.5, 180, 180));
         c.line(12, 17, 12, 21);
       }},
      {"minus", [](Canvas& c) { c.line(4.5, 12, 19.5, 12); }},
      {"pause.fill", [](Canvas& c) {
         c.fill(Canvas::rect(5.5, 4, 4.5, 16, 1));
         c.fill(Canvas::rect(14, 4, 4.5, 16, 1));
       }},
      {"photo.badge.plus", [](Canvas& c) {
         c.photo(2.5, 6, 15, 13);
         c.line(19, 2, 19, 9);
         c.line(15.5, 5.5, 22.5, 5.5);
       }},
      {"photo.on.rectangle.angled", [](Canvas& c) {
         c.poly({{5, 6}, {18, 3}, {19, 6}});
         c.photo(3.5, 8, 17, 13);
       }},
      {"play.fill", [](Canvas& c) {
         QPainterPath tri = Canvas::polyline({{6, 4}, {20, 12}, {6, 20}}, true);
         c.fill(tri);
         c.stroke(tri, 0.6);
       }},
      {"plus", [](Canvas& c) {
         c.line(12, 4.5, 12, 19.5);
         c.line(4.5, 12, 19.5, 12);
       }},
      {"power", [](Canvas& c) {
         // Clockwise from 60 degrees by 300 ends at 120, leaving a 60 degree gap at the top for
         // the vertical bar.
         c.stroke(Canvas::arc(12, 13, 8, 60, -300));
         c.line(12, 2.5, 12, 12);
       }},
      {"record.circle", [](Canvas& c) {
         c.stroke(Canvas::circle(12, 12, 9.5));
         c.fill(Canvas::circle(12, 12, 5.5));
       }},
      {"rectangle.on.rectangle.slash", [](Canvas& c) {
         c.stroke(Canvas::rect(7, 8, 14, 11, 2));
         c.poly({{4, 15}, {3, 15}, {3, 4}, {16, 4}, {16, 5}});
         c.line(3, 2.5, 21, 21.5);
       }},
      {"scissors", [](Canvas& c) {
         c.stroke(Canvas::circle(6.5, 17.5, 3));
         c.stroke(Canvas::circle(17.5, 17.5, 3));
         c.line(8.5, 15, 18, 3);
         c.line(15.5, 15, 6, 3);
       }},
      {"slider.horizontal.3", [](Canvas& c) {
         // Each row holds the y of a track and the x of its knob.
         const double rows[][2] = {{5, 15}, {12, 8}, {19, 13}};
         for (const auto& row : rows) {
           c.line(3, row[0], 21, row[0]);
           c.fill(Canvas::circle(row[1], row[0], 2.6));
         }
       }},
      {"speaker.slash", [](Canvas& c) {
         c.speaker(false);
         c.line(3, 3, 21, 21);
       }},
      {"speaker.slash.fill", [](Canvas& c) {
         c.speaker(true);
         c.line(3, 3, 21, 21);
       }},
      {"speaker.wave.2.fill", [](Canvas& c) {
         c.speaker(true);
         // The waves are centred on the speaker's front edge at x = 12, and their sweeps are
         // symmetric about 3 o'clock.
         c.stroke(Canvas::arc(12, 12, 4, -45, 90));
         c.stroke(Canvas::arc(12, 12, 7.5, -50, 100));
       }},
      {"speaker.wave.3", [](Canvas& c) {
         c.speaker(false);
         // The thinner stroke keeps three waves apart: radii differ by 3, so at stroke width 2 the
         // lines are 1.6 wide with gaps of 1.4.
         c.stroke(Canvas::arc(12, 12, 3.5, -45, 90), 0.8);
         c.stroke(Canvas::arc(12, 12, 6.5, -50, 100), 0.8);
         c.stroke(Canvas::arc(12, 12, 9.5, -55, 110), 0.8);
       }},
      {"square.and.arrow.down", [](Canvas& c) { c.box(false); }},
      {"square.and.arrow.down.on.square", [](Canvas& c) {
         // The rear tray is traced only where it extends past the front one, which box() shifts 2
         // to the left to make room.
         c.poly({{20, 13}, {22, 13}, {22, 23}, {10, 23}, {10, 21.5}});
         c.box(false, 2);
       }},
      {"square.and.arrow.up", [](Canvas& c) { c.box(true); }},
      {"square.and.arrow.up.on.square", [](Canvas& c) {
         c.poly({{20, 13}, {22, 13}, {22, 23}, {10, 23}, {10, 21.5}});
         c.box(true, 2);
       }},
      {"stop.fill", [](Canvas& c) { c.fill(Canvas::rect(5, 5, 14, 14, 2)); }},
      {"trash", [](Canvas& c) {
         c.line(3.5, 6, 20.5, 6);
         c.poly({{9, 6}, {9, 3}, {15, 3}, {15, 6}});
         c.poly({{5.5, 6}, {6.5, 21}, {17.5, 21}, {18.5, 6}});
         c.line(10, 10, 10, 17);
         c.line(14, 10, 14, 17);
       }},
      {"tray", [](Canvas& c) {
         c.stroke(Canvas::polyline({{2.5, 13}, {5.5, 4.5}, {18.5, 4.5}, {21.5, 13}, {21.5, 20}, {2.5, 20}}, true));
         c.poly({{2.5, 13}, {8, 13}, {9, 15.5}, {15, 15.5}, {16, 13}, {21.5, 13}});
       }},
      {"waveform", [](Canvas& c) { c.waveBars(false); }},
      {"waveform.circle.fill", [](Canvas& c) {
         c.fill(Canvas::circle(12, 12, 10.5));
         c.waveBars(true);
       }},
      {"waveform.path", [](Canvas& c) {
         c.poly({{2, 12}, {5, 12}, {7, 6}, {9.5, 18}, {12, 3}, {14.5, 21}, {17, 8}, {19, 14}, {20.5, 12}, {22, 12}});
       }},
      {"waveform.path.ecg", [](Canvas& c) {
         c.poly({{2, 13}, {7, 13}, {9, 9}, {11.5, 20}, {14, 4}, {16.5, 16}, {18, 13}, {22, 13}});
       }},
      {"xmark", [](Canvas& c) {
         c.line(5.5, 5.5, 18.5, 18.5);
         c.line(18.5, 5.5, 5.5, 18.5);
       }},
      {"xmark.circle.fill", [](Canvas& c) {
         c.fill(Canvas::circle(12, 12, 10));
         c.knockOut(Canvas::lineTo(8.5, 8.5, 15.5, 15.5));
         c.knockOut(Canvas::lineTo(15.5, 8.5, 8.5, 15.5));
       }},
  };
  return table;
}

}  // namespace

bool hasSymbol(const QString& name) { return drawings().contains(name); }

QStringList symbolNames() {
  QStringList names;
  for (const auto& entry : drawings()) names.append(entry.first);
  return names;
}

bool drawSymbol(QPainter& painter, const QString& name, const SymbolStyle& style) {
  const auto found = drawings().find(name);
  // Checked before the painter is touched, so an unknown name leaves its state as it was.
  if (found == drawings().end()) return false;
  // Keeps the antialiasing hint, and any state an entry sets, from leaking into the caller's
  // painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  Canvas canvas(painter, style);
  found->second(canvas);
  painter.restore();
  return true;
}

}  // namespace pelorin::ui
