// The floating controls panel on a real X server: a frameless tool window
// that takes no focus, above others on every workspace, at the top centre;
// one window however often it is shown; gone whenever the take stops; and
// left out of the pictures of a display take while on screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <xcb/xcb.h>

#include <cstring>

#include "RecordingControlsPanel.h"
#include "RecordingPanelModel.h"
#include "RecordingViewsSupport.h"
#include "Screenshot.h"
#include "TestWindow.h"

namespace pelorin::ui::recording {
namespace {

using pelorin::recording::test::FakeWriter;
using pelorin::recording::test::waitUntil;
using views_test::Recorders;

// A second connection: what the window manager and other programs see.
struct XView {
  // Null arguments make xcb read the display from the environment, so this is the same server the
  // panel's window is on.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~XView() { xcb_disconnect(c); }
  // The zero passed to the request makes the server create a missing atom. The result is 0 only
  // when no reply comes.
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
  }
  // Reads at most 64 words of a property. The reply's length is in bytes, hence the division by 4:
  // 8 bytes give 2 values. A missing property, another type or a format other than 32 gives an
  // empty list, so callers check the size before indexing.
  std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* property, xcb_atom_t type) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(property), type, 0, 64), nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
      auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }
  // Viewable means that the window and all its ancestors are mapped. A window that no longer
  // exists yields no reply and counts as not viewable.
  bool viewable(xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool result = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return result;
  }
  // A window's own x and y are relative to its parent, which may be a window manager's frame, so
  // its origin is translated to the root for the position. Either reply missing gives an empty
  // rectangle.
  QRect geometry(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, g ? g->root : 0, 0, 0), nullptr);
    QRect rect = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    std::free(g);
    std::free(t);
    return rect;
  }
};

// Keeps the last frame of the take.
struct FrameKeepingWriter : FakeWriter {
  capture::VideoFrame last;
  void appendVideo(const capture::VideoFrame& frame) override {
    std::lock_guard g(mutex);
    ++videoFrames;
    last = frame;
  }
  // Needs a frame already appended and a point inside it, as nothing is checked here. The bytes
  // lie blue, green, red: FF 00 00 reads as 0x0000FF.
  std::uint32_t rgbAt(int x, int y) {
    std::lock_guard g(mutex);
    const std::uint8_t* p = &last.bgra[std::size_t(y) * last.bytesPerRow + std::size_t(x) * 4];
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
  }
};

TEST(RecordingControlsPanelTest, FramelessToolWindowAboveOnEveryWorkspaceAtTheTopCentre) {
  Recorders r;
  RecordingControlsPanel panel(r.screen);
  panel.show();
  ASSERT_TRUE(panel.isShown());
  const QWindow* window = panel.window();
  const Qt::WindowFlags flags = window->flags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  // Window types share bits, so the whole type field is compared; testing the Qt::Tool bits alone
  // would accept a splash screen too.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);

  XView x;
  const auto id = xcb_window_t(window->winId());
  // Showing the window and this second connection are not synchronised, so the properties are read
  // only once the server reports it mapped.
  ASSERT_TRUE(waitUntil([&] { return x.viewable(id); }));
  const auto states = x.cardinals(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
  for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE"})
    EXPECT_NE(std::find(states.begin(), states.end(), x.atom(state)), states.end()) << state;
  // This value is the window manager convention for a window on all desktops.
  EXPECT_EQ(x.cardinals(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF});
  // No keyboard input: the hints' input flag (second word) is off.
  const auto hints = x.cardinals(id, "WM_HINTS", XCB_ATOM_WM_HINTS);
  ASSERT_GE(hints.size(), 2u);
  // Bit 0 of the flags says that the input field is set; without it the zero in the second word
  // would mean nothing.
  EXPECT_TRUE(hints[0] & 1u);
  EXPECT_EQ(hints[1], 0u);

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Half of the 220 width is 110: on a 1920 wide screen at the origin the panel starts at x 850, y
  // 40.
  const QRect expected(screen.x() + screen.width() / 2 - 110, screen.y() + 40, 220, 40);
  EXPECT_EQ(x.geometry(id), expected);
  EXPECT_EQ(r.screen.overlayWindowNumber(), std::uint32_t(id));

  panel.show();  // shown already: the same window
  EXPECT_EQ(panel.window()->winId(), WId(id));
  panel.hide();
  EXPECT_FALSE(panel.isShown());
  EXPECT_TRUE(waitUntil([&] { return !x.viewable(id); }));
  EXPECT_EQ(r.screen.overlayWindowNumber(), std::uint32_t(id));  // kept after hiding
}

TEST(RecordingControlsPanelTest, GoesAwayWhenevertheTakeStops) {
  struct Case {
    const char* name;
    std::function<void(Recorders&, RecordingPanelModel&)> stop;
  };
  const Case cases[] = {
      {"Detener in the recording panel", [](Recorders&, RecordingPanelModel& m) { m.stopScreenRecording(); }},
      {"stop in the controls panel",
       [](Recorders&, RecordingPanelModel& m) { static_cast<RecordingControlsPanel*>(m.controlsPanel())->stop(); }},
      {"stopped elsewhere", [](Recorders& rs, RecordingPanelModel&) { rs.screen.stopRecording(); }},
      {"the stream stopped by itself",
       [](Recorders& rs, RecordingPanelModel&) { rs.screen.handleStreamError(capture::CaptureError("gone")); }},
  };
  XView x;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets fresh recorders and a fresh model, so no stop leaves state behind for the
    // next.
    Recorders r;
    RecordingPanelModel model;
    model.setScreenRecorderObject(&r.screen);
    model.startScreenRecording();
    ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
    ASSERT_TRUE(r.screen.isRecording());
    auto* panel = static_cast<RecordingControlsPanel*>(model.controlsPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isShown());
    // Taken before the stop, because afterwards the model may have no panel left to ask.
    const auto id = xcb_window_t(panel->window()->winId());
    ASSERT_TRUE(waitUntil([&] { return x.viewable(id); }));

    c.stop(r, model);
    ASSERT_TRUE(waitUntil([&] { return !r.screen.isRecording() && !model.busy(); }));
    EXPECT_TRUE(waitUntil([&] { return !x.viewable(id); }));
    if (model.controlsPanel()) {
      EXPECT_FALSE(model.controlsPanel()->isShown());
    }
  }
}

TEST(RecordingControlsPanelTest, DisplayTakeLeavesThePanelOut) {
  Recorders r;
  std::shared_ptr<FrameKeepingWriter> writer;
  r.screen.setWriterFactory([&] {
    writer = std::make_shared<FrameKeepingWriter>();
    return writer;
  });
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The panel's centre, half of 220 by 40 in from its corner. The two stripes of 160 meet at this
  // x, so points 60 to either side lie on one plain colour and still under the panel, which
  // reaches 110 each way.
  const QPoint inside = RecordingControlsPanel::topCentre(screen) + QPoint(110, 20);
  // A pattern behind the panel: green left of the panel's centre, blue right.
  pelorin::testing::TestWindow backdrop(inside.x() - 160, 0, 320, 120, {{160, 0x00FF00}, {160, 0x0000FF}},
                                        "Fondo");
  RecordingPanelModel model;
  model.setScreenRecorderObject(&r.screen);
  model.startScreenRecording();
  ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
  ASSERT_TRUE(r.screen.isRecording());
  // The factory fills in the writer, so it is tested for null first; waiting for frames also
  // ensures that there is a picture to read pixels from.
  ASSERT_TRUE(waitUntil([&] { return writer && writer->frames() >= 3; }));

  // The panel is on screen: a plain screenshot shows it over the pattern.
  const capture::Display display = capture::fetchShareableContent(false, true).displays.at(0);
  capture::StreamConfiguration configuration;
  // At the display's own size one picture pixel is one display pixel, so the panel's coordinates
  // index the shot directly.
  configuration.width = display.width;
  configuration.height = display.height;
  configuration.showsCursor = false;
  const capture::VideoFrame shot = capture::captureImage(capture::ContentFilter(display, {}), configuration);
  const std::uint8_t* p = &shot.bgra[std::size_t(inside.y()) * shot.bytesPerRow + std::size_t(inside.x() - 60) * 4];
  // Shows that something covers the green here. Without this check the comparisons below would
  // also pass with no panel on screen.
  EXPECT_NE((std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0], 0x00FF00u);

  // The take shows the pattern where the panel is.
  EXPECT_EQ(writer->rgbAt(inside.x() - 60, inside.y()), 0x00FF00u);
  // The second side rules out a take that merely has one colour filled in where the panel was.
  EXPECT_EQ(writer->rgbAt(inside.x() + 60, inside.y()), 0x0000FFu);
  model.stopScreenRecording();
  ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
}

}  // namespace
}  // namespace pelorin::ui::recording
