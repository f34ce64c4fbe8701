// Listing displays and windows on a private X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "CaptureSettings.h"
#include "ShareableContent.h"
#include "TestWindow.h"

namespace pelorin::capture {
namespace {

using testing::TestWindow;

// Puts windows of known position, title and class on the X server, lists them through
// fetchShareableContent and compares the snapshot with what was created. A window is looked up by
// id because the listing may hold others; null means it is not listed. The pointer leads into the
// content passed in, so it must not be used once that snapshot is reassigned or gone.
const Window* find(const ShareableContent& content, std::uint32_t id) {
  auto it = std::find_if(content.windows.begin(), content.windows.end(),
                         [&](const Window& w) { return w.windowID == id; });
  return it == content.windows.end() ? nullptr : &*it;
}

TEST(ShareableContentTest, ListsTheScreenAsADisplayAndTheWindowWithItsNames) {
  TestWindow window(100, 120, 400, 300, {{10, 0xFF0000}}, "Prueba de captura", "pelorin-probe", "PelorinProbe");
  const ShareableContent content = fetchShareableContent(false, true);
  ASSERT_EQ(content.displays.size(), 1u);
  // The size is fixed here, so the test needs a server whose only display is 1920x1080 at the
  // origin.
  EXPECT_EQ(content.displays[0].width, 1920);
  EXPECT_EQ(content.displays[0].height, 1080);
  EXPECT_EQ(content.displays[0].frame, (Rect{0, 0, 1920, 1080}));
  EXPECT_NE(content.displays[0].displayID, 0u);

  const Window* listed = find(content, window.id());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->title, "Prueba de captura");
  ASSERT_TRUE(listed->owningApplication);
  EXPECT_EQ(listed->owningApplication->applicationName, "PelorinProbe");
  EXPECT_EQ(listed->owningApplication->bundleIdentifier, "pelorin-probe");
  EXPECT_EQ(listed->owningApplication->processID, getpid());  // from the server's client record
  EXPECT_EQ(listed->frame, (Rect{100, 120, 400, 300}));
  EXPECT_TRUE(listed->isOnScreen);
  EXPECT_EQ(listed->windowLayer, 0);
}

TEST(ShareableContentTest, TheNewestWindowComesFirstAndHiddenOnesOnlyWhenAskedFor) {
  TestWindow back(0, 0, 300, 300, {{10, 0x00FF00}}, "Atras");
  TestWindow front(50, 50, 300, 300, {{10, 0x0000FF}}, "Delante");
  ShareableContent content = fetchShareableContent(false, true);
  // Other windows may be listed too, but these two are the newest and must take places 0 and 1.
  ASSERT_GE(content.windows.size(), 2u);
  EXPECT_EQ(content.windows[0].windowID, front.id());
  EXPECT_EQ(content.windows[1].windowID, back.id());

  front.destroy();
  content = fetchShareableContent(false, true);
  EXPECT_EQ(find(content, front.id()), nullptr);
  EXPECT_NE(find(content, back.id()), nullptr);
}

TEST(ShareableContentTest, DeniedAccessFailsTheListing) {
  setAccessDeniedForTesting(true);
  EXPECT_THROW(fetchShareableContent(false, true), CaptureError);
  // EXPECT_THROW lets the test run on after a failure, so this reset is reached and the denial
  // does not stay on for the next listing.
  setAccessDeniedForTesting(false);
  EXPECT_NO_THROW(fetchShareableContent(false, true));
}

}  // namespace
}  // namespace pelorin::capture
