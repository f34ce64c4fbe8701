#include "StudioByHand.h"

#include <QImage>

#include <cstdlib>

#include "WaitFor.h"

namespace pelorin::testing {

namespace {

// Where things sit, as the windows lay them out at the sizes they open at.
// The floating window's control panel, once scrolled to its foot, has
// "Abrir Estudio" this far above the window's foot, this far from its left.
constexpr int kPanelColumnX = 140;
constexpr int kStudioLauncherAboveFoot = 78;
// The Studio's recording column and its margins; the mode picker's row,
// and its "Pantalla" half.
constexpr int kColumnLeft = 12, kColumnRight = 348;
constexpr QPoint kScreenMode{264, 118};
// The source menu's face sits above "Grabar", the microphone's row between.
constexpr int kSourceFaceAboveRecord = 57, kSourceFaceX = 190;
// The menu's rows start right below its face; their text from here.
constexpr int kMenuTextLeft = 48, kMenuTextRight = 300, kMenuDepth = 300;
// The pause button is the square left of "Detener".
constexpr int kPauseLeftOfStop = 25;
// The preview ends above the source menu's caption.
constexpr int kPreviewAboveSourceFace = 30;

bool anywhere(const QRect&) { return true; }
// "Detener" leaves the pause button its square; "Grabar" fills the column.
bool besidePause(const QRect& red) { return red.left() > kColumnLeft + kPauseLeftOfStop; }

bool isSignalRed(QRgb p) { return qRed(p) > 170 && qGreen(p) < 120 && qBlue(p) < 120 && qRed(p) - qGreen(p) > 80; }
bool isInk(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 250; }

// Whether a picture of the source's preview (and the panel's background
// beside it) shows a source of black and white only.
bool onlyBlackAndWhite(const QImage& preview) {
  // The row's own margin is the panel's background; the preview's frame and
  // its refresh button are a little of neither.
  int black = 0, other = 0;
  for (int y = 0; y < preview.height(); ++y) {
    const QRgb background = preview.pixel(0, y);
    for (int x = 0; x < preview.width(); ++x) {
      const QRgb p = preview.pixel(x, y);
      const int sum = qRed(p) + qGreen(p) + qBlue(p);
      if (sum < 30) ++black;
      else if (sum <= 750 && std::abs(sum - (qRed(background) + qGreen(background) + qBlue(background))) > 24) ++other;
    }
  }
  return black > 3000 && other < 2500;
}

// The full-width red button of the recording column in a picture of the
// Studio window, in the picture's coordinates.
std::optional<QRect> redButtonIn(const QImage& studio) {
  // A row of the button is red across most of the column ("Detener" leaves
  // the pause button its square); the red of a preview's picture is not.
  const auto redRow = [&](int y) {
    int red = 0;
    for (int x = kColumnLeft; x < kColumnRight; ++x) red += isSignalRed(studio.pixel(x, y));
    return red > (kColumnRight - kColumnLeft) * 8 / 10;
  };
  int top = -1;
  for (int y = 0; y < studio.height(); ++y) {
    if (redRow(y) && top < 0) top = y;
    if (!redRow(y) && top >= 0) {
      const int middle = (top + y) / 2;
      int left = kColumnLeft;
      while (left < kColumnRight && !isSignalRed(studio.pixel(left, middle))) ++left;
      int right = kColumnRight - 1;
      while (right > left && !isSignalRed(studio.pixel(right, middle))) --right;
      return QRect(QPoint(left, top), QPoint(right, y - 1));
    }
  }
  return std::nullopt;
}

// The vertical centres of the lines of dark text in `picture`.
std::vector<int> textLinesIn(const QImage& picture) {
  std::vector<int> centres;
  int first = -1, last = -1;
  for (int y = 0; y < picture.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < picture.width() && !ink; ++x) ink = isInk(picture.pixel(x, y));
    if (!ink) continue;
    // Rows of one line lie close; a gap of a few rows starts the next.
    if (last >= 0 && y - last > 3) {
      centres.push_back((first + last) / 2);
      first = -1;
    }
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) centres.push_back((first + last) / 2);
  return centres;
}

}  // namespace

std::optional<QRect> StudioByHand::redButton() {
  if (studio_.isEmpty()) return std::nullopt;
  const QImage picture = user_.look(studio_);
  if (picture.isNull() || picture.width() < kColumnRight) return std::nullopt;
  const auto found = redButtonIn(picture);
  if (!found) return std::nullopt;
  return found->translated(studio_.topLeft());
}

std::optional<QRect> StudioByHand::waitForRedButton(const std::function<bool(const QRect&)>& wanted, int ms) {
  std::optional<QRect> red;
  waitFor([&] { return (red = redButton()) && wanted(*red); }, ms);
  if (red && !wanted(*red)) return std::nullopt;
  return red;
}

bool StudioByHand::open() {
  QRect floating;
  if (!waitFor([&] { return !(floating = user_.window("^Pelorin$")).isEmpty(); }, 60000)) return false;
  const QPoint launcher{floating.left() + kPanelColumnX, floating.top() + floating.height() - kStudioLauncherAboveFoot};
  for (int attempt = 0; attempt < 3 && studio_.isEmpty(); ++attempt) {
    // Again each time: a window can be on the screen before its content.
    user_.scrollDown({floating.left() + kPanelColumnX, floating.top() + floating.height() / 2}, 60);
    user_.click(launcher);
    waitFor([&] { return !(studio_ = user_.window("^Estudio$")).isEmpty(); }, 20000);
  }
  return !studio_.isEmpty();
}

bool StudioByHand::chooseScreenMode() {
  // A window may be on the screen a moment before its first picture.
  const auto audioRecord = waitForRedButton(anywhere, 20000);
  if (!audioRecord) return false;
  user_.click(studio_.topLeft() + kScreenMode);
  // The screen panel's preview comes first: its "Grabar" sits lower.
  return waitForRedButton([&](const QRect& red) { return red.top() > audioRecord->bottom(); }, 20000).has_value();
}

bool StudioByHand::chooseBlackAndWhiteWindow() {
  const auto record = waitForRedButton(anywhere, 20000);
  if (!record) return false;
  const QPoint face{studio_.left() + kSourceFaceX, record->top() - kSourceFaceAboveRecord};
  const QRect menu(studio_.left() + kMenuTextLeft, face.y() + 14, kMenuTextRight - kMenuTextLeft, kMenuDepth);
  // The first row is the screen; the windows follow.
  for (std::size_t row = 1;; ++row) {
    user_.click(face);
    std::vector<int> rows;
    waitFor([&] { return (rows = textLinesIn(user_.look(menu))).size() > row; }, 5000);
    if (rows.size() <= row) return false;
    user_.click({menu.left() + 40, menu.top() + rows[row]});
    const QRect preview(kColumnLeft, kScreenMode.y() + 20, kColumnRight - kColumnLeft,
                        face.y() - studio_.top() - kPreviewAboveSourceFace - kScreenMode.y() - 20);
    if (waitFor([&] { return onlyBlackAndWhite(user_.look(studio_).copy(preview)); }, 5000)) return true;
  }
}

bool StudioByHand::startTake(const QString& path) {
  const auto record = waitForRedButton(anywhere, 20000);
  if (!record) return false;
  QRect dialog;
  for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
    user_.click(record->center());
    waitFor([&] { return !(dialog = user_.window("^Guardar como$")).isEmpty(); }, 20000);
  }
  if (dialog.isEmpty()) return false;
  user_.typeLine("^Guardar como$", path);
  return waitFor([&] { return user_.window("^Guardar como$").isEmpty(); }, 20000);
}

bool StudioByHand::togglePause() {
  // While a take runs, "Detener" is the red button, the pause square beside it.
  const auto stop = waitForRedButton(besidePause, 20000);
  if (!stop) return false;
  user_.click({stop->left() - kPauseLeftOfStop, stop->center().y()});
  return true;
}

bool StudioByHand::stop() {
  const auto stop = waitForRedButton(besidePause, 20000);
  if (!stop) return false;
  user_.click(stop->center());
  return true;
}

}  // namespace pelorin::testing
