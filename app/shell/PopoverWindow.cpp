// The popover's placement and its transient behaviour.
#include "PopoverWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace pelorin::shell {

PopoverWindow::PopoverWindow() {
  setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setTitle(QStringLiteral("Pelorin"));
  resize(kWidth, kHeight);
  setMinimumSize(QSize(kWidth, kHeight));
  setMaximumSize(QSize(kWidth, kHeight));
  connect(this, &QWindow::activeChanged, this, [this] {
    // The visibility check keeps a popover that was hidden some other way from counting as closed
    // by focus loss. The timer starts before hide(), so code that reacts to the hiding already
    // sees it running.
    if (!isActive() && isVisible()) {
      closedByFocusLoss_.start();
      hide();
    }
  });
}

// QRect's bottom() and right() are the last pixels inside, hence the + 1 terms. For an icon 24
// wide at x 1800 in an area 1920 wide from 0, centring gives 1382 and the clamp 1060.
QPoint PopoverWindow::placement(const QRect& anchor, const QRect& available) {
  int x = anchor.x() + anchor.width() / 2 - kWidth / 2;
  int y = anchor.bottom() + 1;
  if (y + kHeight > available.bottom() + 1) y = anchor.top() - kHeight;  // a panel at the bottom
  // The inner max keeps the upper bound from falling below the lower one on an area smaller than
  // the popover, which std::clamp does not allow; the left edge wins then.
  x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - kWidth));
  y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - kHeight));
  return {x, y};
}

void PopoverWindow::showAt(const QRect& anchor) {
  QScreen* screen = QGuiApplication::screenAt(anchor.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
  setPosition(placement(anchor, available));
  show();
  raise();
  requestActivate();
}

bool PopoverWindow::justClosedByFocusLoss() const {
  return closedByFocusLoss_.isValid() && closedByFocusLoss_.elapsed() < 300;
}

}  // namespace pelorin::shell
