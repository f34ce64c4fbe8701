// Sources, the window filter, permission and the preview.
#include <gtest/gtest.h>

#include "CaptureSettings.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "TestWindow.h"

namespace pelorin::recording {
namespace {

using test::waitUntil;

// The defaults describe a window that passes the filter as long as its size does, so a table row
// changes just the property it is about. An empty optional as title stands for a window without
// one, which is not the same as an empty string.
capture::Window window(double w, double h, std::optional<std::string> title = "Doc", std::string owner = "Editor",
                       int layer = 0, bool onScreen = true) {
  capture::Window win;
  win.windowID = 7;
  win.frame = capture::Rect{0, 0, w, h};
  win.title = std::move(title);
  win.owningApplication = capture::RunningApplication{owner, "editor", 1};
  win.windowLayer = layer;
  win.isOnScreen = onScreen;
  return win;
}

TEST(ScreenRecorderSourcesTest, WindowFilterTable) {
  struct Case {
    const char* name;
    capture::Window w;
    bool listed;
  };
  // The helper fills in an owner, so the row without one has to clear it afterwards. An owner with
  // an empty name is a separate row.
  capture::Window ownerless = window(400, 300);
  ownerless.owningApplication.reset();
  // Both size limits are exclusive and both must hold: 201 x 101 is listed, 200 x 500 fails on its
  // width alone and 500 x 100 on its height alone. Owner names are compared with their case, so
  // "dock" passes where "Dock" does not.
  const Case cases[] = {
      {"201 x 101", window(201, 101), true},
      {"200 x 500", window(200, 500), false},
      {"500 x 100", window(500, 100), false},
      {"off screen", window(400, 300, "Doc", "Editor", 0, false), false},
      {"no owner", ownerless, false},
      {"unnamed owner", window(400, 300, "Doc", ""), false},
      {"Dock", window(400, 300, "Doc", "Dock"), false},
      {"Control Center", window(400, 300, "Doc", "Control Center"), false},
      {"dock, other case", window(400, 300, "Doc", "dock"), true},
      {"above normal windows", window(400, 300, "Doc", "Editor", 3), false},
      {"empty title", window(400, 300, ""), false},
      {"no title", window(400, 300, std::nullopt), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isRecordableWindow(c.w), c.listed) << c.name;
}

TEST(ScreenRecorderSourcesTest, RefreshListsSelectsTheFirstDisplayAndKeepsASelection) {
  testing::TestWindow win(40, 40, 400, 300, {{400, 0x00AA00}}, "Lista");
  // The empty title keeps this window out of the list, so the count of one below shows the filter
  // at work on real windows too.
  testing::TestWindow untitled(60, 60, 400, 300, {{400, 0x00AA00}}, "");
  ScreenRecorder recorder;
  int selectionChanges = 0;
  // Connected before the first refresh, so the automatic choice of the display is counted as the
  // one change expected below.
  QObject::connect(&recorder, &ScreenRecorder::selectedSourceChanged, [&] { ++selectionChanges; });
  recorder.refreshSources();
  ASSERT_TRUE(waitUntil([&] { return recorder.hasPermission(); }));
  ASSERT_EQ(recorder.availableDisplays().size(), 1u);
  ASSERT_EQ(recorder.availableWindows().size(), 1u);
  EXPECT_EQ(recorder.availableWindows()[0].windowID, win.id());
  ASSERT_TRUE(recorder.selectedSource());
  EXPECT_TRUE(recorder.selectedSource()->isDisplay());
  EXPECT_EQ(selectionChanges, 1);

  // Selecting the same display again (a new object) notifies nothing.
  capture::Display same = recorder.availableDisplays()[0];
  // The changed name shows that two display sources can be equal although their names differ.
  same.name = "other";
  recorder.setSelectedSource(ScreenRecordingSource::display(same));
  EXPECT_EQ(selectionChanges, 1);
  // A window with the display's number is a different source.
  capture::Window alias;
  alias.windowID = same.displayID;
  EXPECT_FALSE(ScreenRecordingSource::window(alias) == ScreenRecordingSource::display(same));
  // Unequal keys may share a hash, so this asks for more than a hash table needs: the kind of
  // source must go into the hash along with the number.
  EXPECT_NE(qHash(ScreenRecordingSource::window(alias)), qHash(ScreenRecordingSource::display(same)));

  recorder.setSelectedSource(ScreenRecordingSource::window(recorder.availableWindows()[0]));
  recorder.refreshSources();
  bool refreshed = false;
  // The connection is made after the call, so the test relies on the refresh announcing its result
  // later and not from inside refreshSources().
  QObject::connect(&recorder, &ScreenRecorder::availableSourcesChanged, [&] { refreshed = true; });
  ASSERT_TRUE(waitUntil([&] { return refreshed; }));
  // The refresh must not fall back to the first display while a window is selected.
  EXPECT_TRUE(recorder.selectedSource()->isWindow());
}

TEST(ScreenRecorderSourcesTest, RefusedAccessClearsPermissionAndKeepsTheLists) {
  ScreenRecorder recorder;
  recorder.refreshSources();
  // A first refresh with access granted fills the lists and selects a display; without it the last
  // two checks would have nothing to find kept.
  ASSERT_TRUE(waitUntil([&] { return recorder.hasPermission(); }));
  capture::setAccessDeniedForTesting(true);
  recorder.refreshSources();
  // The result is stored and asserted after access is restored: a failing ASSERT leaves the test
  // at once, and the denial would stay on for the tests that follow.
  const bool cleared = waitUntil([&] { return !recorder.hasPermission(); });
  capture::setAccessDeniedForTesting(false);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(recorder.availableDisplays().size(), 1u);
  EXPECT_TRUE(recorder.selectedSource());
}

TEST(ScreenRecorderSourcesTest, PreviewOfAWindowIsTheWindowAloneAt320By200) {
  testing::TestWindow win(100, 100, 640, 400, {{320, 0xFF0000}, {320, 0x0000FF}}, "Vista previa");
  testing::TestWindow cover(100, 100, 300, 300, {{300, 0xFFFF00}}, "Encima");
  // Parks the pointer outside the window, which ends at 740 x 500, so it cannot cover the pixels
  // read below.
  testing::xdotool("mousemove 1900 1060");
  ScreenRecorder recorder;
  recorder.capturePreview();  // nothing selected: nothing happens
  recorder.refreshSources();
  ASSERT_TRUE(waitUntil([&] { return recorder.availableWindows().size() == 2; }));
  // Both windows are listed, so the right one is picked by its id and not by its place in the
  // list.
  for (const auto& w : recorder.availableWindows())
    if (w.windowID == win.id()) recorder.setSelectedSource(ScreenRecordingSource::window(w));
  recorder.capturePreview();
  ASSERT_TRUE(waitUntil([&] { return !recorder.previewImage().isNull(); }));
  const QImage& image = recorder.previewImage();
  EXPECT_EQ(image.width(), 320);
  EXPECT_EQ(image.height(), 200);
  // The preview is half the window's size, so x 40, y 100 is 80, 200 in the window and 180, 300 on
  // the screen, inside the cover. The colours meet at x 160 of the preview, which puts x 280 in
  // the blue half.
  EXPECT_EQ(image.pixel(40, 100) & 0xFFFFFF, 0xFF0000u);  // under the cover, still the window
  EXPECT_EQ(image.pixel(280, 100) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
}  // namespace pelorin::recording
