// Draws the waveform symbol of the status item at the sizes trays ask for.
#include "StatusIcon.h"

#include <QPainter>
#include <QPixmap>
#include <array>

namespace pelorin::shell {

// Paints seven grey rounded bars on a transparent pixmap for each size and gathers the pixmaps in
// one icon.
QIcon waveformIcon() {
  QIcon icon;
  static constexpr std::array<double, 7> kBars{0.3, 0.6, 1.0, 0.75, 0.45, 0.8, 0.35};
  for (const int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x80, 0x80, 0x80));
    const double slot = size / static_cast<double>(kBars.size());
    for (std::size_t i = 0; i < kBars.size(); ++i) {
      // The tallest bar fills 80% of the height: at 16 pixels it is 12.8 high, centred with 1.6
      // above and below.
      const double h = kBars[i] * size * 0.8;
      painter.drawRoundedRect(QRectF(i * slot + slot * 0.2, (size - h) / 2, slot * 0.6, h), slot * 0.3, slot * 0.3);
    }
    // Painting ends before the icon takes the pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace pelorin::shell
