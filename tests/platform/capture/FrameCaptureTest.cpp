// Frames of a display and of one window match what the test windows show;
// the cursor is drawn where the pointer is, and only when asked; a frame's
// pixels handed back hold the next frame.
#include <gtest/gtest.h>

#include "FrameGrabber.h"
#include "Screenshot.h"
#include "ShareableContent.h"
#include "TestWindow.h"
#include "XcbConnection.h"

namespace pelorin::capture {
namespace {

using testing::Stripe;
using testing::TestWindow;
using testing::xdotool;

std::uint32_t rgbAt(const VideoFrame& frame, int x, int y) {
  const std::uint8_t* p = &frame.bgra[std::size_t(y) * frame.bytesPerRow + std::size_t(x) * 4];
  return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

Display mainDisplay() { return fetchShareableContent(false, true).displays.at(0); }

Window listed(std::uint32_t id) {
  for (const Window& w : fetchShareableContent(false, true).windows)
    if (w.windowID == id) return w;
  throw std::runtime_error("window not listed");
}

StreamConfiguration sized(int width, int height, bool cursor) {
  StreamConfiguration c;
  c.width = width;
  c.height = height;
  c.showsCursor = cursor;
  return c;
}

// Every pixel of the window's area in `frame` (whose origin is `origin` in
// window coordinates) has the colour of the pattern's stripe.
int mismatches(const VideoFrame& frame, const TestWindow& window, int left, int top, int width, int height) {
  int bad = 0;
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width; ++x)
      if (rgbAt(frame, left + x, top + y) != window.colourAt(x)) ++bad;
  return bad;
}

const std::vector<Stripe> kPattern{{13, 0xD03020}, {7, 0x20A040}, {21, 0x3050E0}};

TEST(FrameCaptureTest, DisplayFrameShowsTheWindowsWhereTheyAre) {
  xdotool("mousemove 1900 1060");
  TestWindow window(200, 150, 320, 240, kPattern, "Patron");
  const VideoFrame frame = captureImage(ContentFilter(mainDisplay(), {}), sized(1920, 1080, false));
  ASSERT_EQ(frame.width, 1920);
  ASSERT_EQ(frame.height, 1080);
  ASSERT_EQ(frame.bgra.size(), 1920u * 1080 * 4);
  EXPECT_EQ(mismatches(frame, window, 200, 150, 320, 240), 0);
  EXPECT_EQ(frame.bgra[3], 0xFF);  // opaque
}

// A running capture hands each frame's pixels back for the next one: the
// next frame lands in the same memory (no fresh 8 MB a frame for the kernel
// to clear), and shows what is on screen now, at full size and scaled.
TEST(FrameCaptureTest, PixelsHandedBackHoldTheNextFrame) {
  xdotool("mousemove 1900 1060");
  TestWindow window(200, 150, 320, 240, kPattern, "Patron");
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{960, 540}}) {
    SCOPED_TRACE(width);
    XcbConnection connection;
    FrameGrabber grabber(connection, ContentFilter(mainDisplay(), {}), sized(width, height, false));
    VideoFrame first = grabber.grab();
    const std::uint8_t* memory = first.bgra.data();
    grabber.recycle(std::move(first.bgra));
    window.setStripes({{320, 0x10E0F0}});
    const VideoFrame next = grabber.grab();
    EXPECT_EQ(next.bgra.data(), memory) << "the next frame went to fresh memory";
    ASSERT_EQ(next.bgra.size(), std::size_t(width) * height * 4);
    const int scale = 1920 / width;
    EXPECT_EQ(rgbAt(next, 360 / scale, 270 / scale), 0x10E0F0u);
    EXPECT_EQ(next.bgra[3], 0xFF);
    window.setStripes(kPattern);
  }
}

TEST(FrameCaptureTest, WindowFrameIsTheWindowAloneEvenWhenCovered) {
  xdotool("mousemove 1900 1060");
  TestWindow window(100, 100, 300, 200, kPattern, "Cubierta");
  TestWindow cover(150, 150, 100, 100, {{100, 0xFFFF00}}, "Tapa");
  const VideoFrame frame = captureImage(ContentFilter(listed(window.id())), sized(300, 200, false));
  ASSERT_EQ(frame.width, 300);
  ASSERT_EQ(frame.height, 200);
  EXPECT_EQ(mismatches(frame, window, 0, 0, 300, 200), 0);

  // The display frame does show the cover, unless the cover is left out.
  const Display display = mainDisplay();
  const VideoFrame withCover = captureImage(ContentFilter(display, {}), sized(1920, 1080, false));
  EXPECT_EQ(rgbAt(withCover, 200, 200), 0xFFFF00u);
  const VideoFrame without = captureImage(ContentFilter(display, {listed(cover.id())}), sized(1920, 1080, false));
  EXPECT_EQ(mismatches(without, window, 100, 100, 300, 200), 0);
}

TEST(FrameCaptureTest, CursorIsDrawnWherePointerIsOnlyWhenAsked) {
  TestWindow window(0, 0, 800, 600, {{800, 0x406080}}, "Fondo");
  ASSERT_TRUE(xdotool("mousemove 400 300"));
  const ContentFilter filter(mainDisplay(), {});
  auto changedNear = [](const VideoFrame& frame, int cx, int cy) {
    int changed = 0;
    for (int y = cy - 20; y <= cy + 20; ++y)
      for (int x = cx - 20; x <= cx + 20; ++x) changed += rgbAt(frame, x, y) != 0x406080u;
    return changed;
  };
  const VideoFrame plain = captureImage(filter, sized(1920, 1080, false));
  const VideoFrame withCursor = captureImage(filter, sized(1920, 1080, true));
  EXPECT_EQ(changedNear(plain, 400, 300), 0);
  EXPECT_GT(changedNear(withCursor, 400, 300), 10);
  EXPECT_EQ(changedNear(withCursor, 200, 200), 0);  // nowhere else

  // A window frame places the cursor relative to the window.
  TestWindow small(500, 400, 200, 100, {{200, 0x406080}}, "Pequena");
  ASSERT_TRUE(xdotool("mousemove 600 450"));
  const VideoFrame inWindow = captureImage(ContentFilter(listed(small.id())), sized(200, 100, true));
  int changed = 0;
  for (int y = 30; y <= 70; ++y)
    for (int x = 80; x <= 120; ++x) changed += rgbAt(inWindow, x, y) != 0x406080u;
  EXPECT_GT(changed, 10);
}

TEST(FrameCaptureTest, ScalesToFitThePreviewSize) {
  xdotool("mousemove 1900 1060");
  TestWindow window(0, 0, 640, 200, {{320, 0xFF0000}, {320, 0x0000FF}}, "Ancha");
  StreamConfiguration preview = sized(320, 200, false);
  preview.scalesToFit = true;
  const VideoFrame frame = captureImage(ContentFilter(listed(window.id())), preview);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  // 640 x 200 fits as 320 x 100, centred: black bands above and below.
  EXPECT_EQ(rgbAt(frame, 10, 10), 0u);
  EXPECT_EQ(rgbAt(frame, 10, 100), 0xFF0000u);
  EXPECT_EQ(rgbAt(frame, 310, 100), 0x0000FFu);
  EXPECT_EQ(rgbAt(frame, 310, 190), 0u);
}

}  // namespace
}  // namespace pelorin::capture
