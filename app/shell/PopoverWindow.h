#pragma once
// The status item's popover: a borderless window of 860 × 660 that hosts the
// main view, placed at the status icon and closed when the user turns to
// another window (it is transient).
#include <QElapsedTimer>
#include <QQuickView>

namespace pelorin::shell {

class PopoverWindow : public QQuickView {
  Q_OBJECT

 public:
  static constexpr int kWidth = 860;
  static constexpr int kHeight = 660;

  PopoverWindow();

  // Shows the popover below `anchor` (the status icon, in screen
  // coordinates), or above it when the icon sits at the bottom of the
  // screen, kept inside the screen's free area; then takes the keyboard.
  void showAt(const QRect& anchor);
  // Where showAt() puts a popover for `anchor` on a screen whose free area is
  // `available`.
  static QPoint placement(const QRect& anchor, const QRect& available);

  // True for a short moment after the popover closed itself because another
  // window became active: the click on the status icon that caused it must
  // not open it again.
  bool justClosedByFocusLoss() const;

 private:
  QElapsedTimer closedByFocusLoss_;
};

}  // namespace pelorin::shell
