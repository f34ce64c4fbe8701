// The picture of a source the desktop chose, read from a PipeWire stream:
// a video source of the test's own on a private PipeWire server stands in
// for the stream a ScreenCast portal hands over. Pixel formats, the cursor
// as metadata, a picture size that changes, a capture stream on it, and the
// ends: the source taken away, the server gone. Also which way a session's
// capture goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spa/param/video/raw.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "CaptureSettings.h"
#include "CaptureStream.h"
#include "FrameMailbox.h"
#include "pipewire/Connection.h"
#include "PipeWireVideoStream.h"
#include "Screenshot.h"
#include "TestVideoSource.h"

namespace pelorin::capture {
namespace {

using namespace std::chrono_literals;
using pelorin::testing::TestVideoSource;

// Polls a condition that has no signal to wait on. The predicate is checked before the deadline,
// so it runs at least once and gets a last try after the final sleep. It is called on the test's
// own thread with no lock held.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The BGRA pixel at (x, y) as 0xRRGGBB.
std::uint32_t rgbAt(const std::vector<std::uint8_t>& bgra, int width, int x, int y) {
  // Rows are taken as packed, with no padding: at width 160, pixel (159, 89) starts at byte (89 *
  // 160 + 159) * 4 = 57596, the last four of 57600.
  const std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
  return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// The receiving end of a test: a connection of its own and a stream on one node. The connection is
// declared first because members are initialized in that order and the stream's constructor takes
// it.
struct Reader {
  std::shared_ptr<pipewire::Connection> connection = std::make_shared<pipewire::Connection>(-1, "pelorin-test-reader");
  std::shared_ptr<PipeWireVideoStream> stream;
  explicit Reader(std::uint32_t node) : stream(std::make_shared<PipeWireVideoStream>(connection, node)) {}

  // The newest picture once its centre shows `rgb`.
  std::optional<PipeWireVideoStream::Picture> await(std::uint32_t rgb, std::vector<std::uint8_t>& pixels,
                                                    bool withCursor = false) {
    // Kept outside the lambda so that the last copy is still at hand when the wait ends.
    std::optional<PipeWireVideoStream::Picture> picture;
    waitUntil([&] {
      picture = stream->copyLatest(pixels, withCursor);
      return picture && rgbAt(pixels, picture->width, picture->width / 2, picture->height / 2) == rgb;
    });
    // The colour is checked again instead of using the wait's result. A timeout on another colour
    // thus gives nullopt, though `pixels` still holds that other picture.
    return picture && rgbAt(pixels, picture->width, picture->width / 2, picture->height / 2) == rgb
               ? picture
               : std::nullopt;
  }
};

// A named Wayland display decides for the portal even if the session type says x11, and the
// session type wayland is enough without one. Anything else, such as tty, goes to the X server.
TEST(CapturePathTest, AWaylandSessionCapturesThroughThePortalAndAnX11SessionThroughTheXServer) {
  struct Case {
    const char* waylandDisplay;
    const char* sessionType;
    CapturePath path;
  };
  for (const Case& c : {Case{"wayland-0", nullptr, CapturePath::Portal},
                        Case{"wayland-0", "x11", CapturePath::Portal},  // this program through XWayland
                        Case{nullptr, "wayland", CapturePath::Portal},  // started with DISPLAY alone
                        Case{"", "wayland", CapturePath::Portal},
                        Case{nullptr, "x11", CapturePath::X11},
                        Case{"", nullptr, CapturePath::X11},
                        Case{nullptr, "tty", CapturePath::X11}})
    EXPECT_EQ(capturePathFor(c.waylandDisplay, c.sessionType), c.path)
        << (c.waylandDisplay ? c.waylandDisplay : "(none)") << " " << (c.sessionType ? c.sessionType : "(none)");
}

// A producer publishes as fast as it can while this thread reads without pause, so that reads and
// writes overlap as often as possible.
TEST(FrameMailboxTest, TheReaderAlwaysGetsAWholePictureAndTheNewestOne) {
  FrameMailbox box(64, 64);
  EXPECT_EQ(box.read(), nullptr);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int n = 1; n <= 20000; ++n) {
      FrameMailbox::Slot& slot = box.writeSlot();
      // The whole picture gets one byte value, and successive pictures differ in it, so two values
      // within one read mean that a write got in between.
      std::fill(slot.bgra.begin(), slot.bgra.end(), std::uint8_t(n));
      box.publish();
    }
    // Set after the last publish, so the reader keeps going for as long as pictures are being
    // written.
    done = true;
  });
  std::uint64_t last = 0;
  bool torn = false, backwards = false;
  while (!done) {
    if (const FrameMailbox::Slot* slot = box.read()) {
      const std::uint8_t first = slot->bgra.front();
      torn |= std::any_of(slot->bgra.begin(), slot->bgra.end(), [&](std::uint8_t b) { return b != first; });
      // Equal numbers are allowed: the reader may get the same picture again when nothing newer
      // has been published.
      backwards |= slot->sequence < last;
      last = slot->sequence;
    }
  }
  producer.join();
  EXPECT_FALSE(torn) << "a picture was read while it was written";
  EXPECT_FALSE(backwards);
  ASSERT_NE(box.read(), nullptr);
  // Reading does not use the picture up, since repeated reads after the producer's end still
  // return it. Its sequence equals the number of publishes.
  EXPECT_EQ(box.read()->sequence, 20000u) << "the last picture is the one kept";
  // The fill value wraps at 256: 20000 - 78 * 256 = 32.
  EXPECT_EQ(box.read()->bgra.front(), std::uint8_t(20000));
}

struct FormatCase {
  const char* name;
  std::uint32_t format;
};

class PixelFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Runs once for each pixel format. Whatever order the source sends its bytes in, the reader must
// hand out opaque BGRA.
TEST_P(PixelFormatTest, ColoursArriveAsTheyWereSentAndFollowChanges) {
  TestVideoSource source({.width = 160, .height = 90, .format = GetParam().format});
  // Red, green and blue all differ, so a swap of any two channels changes the colour read back.
  source.setColour(0x2060C0);
  const std::uint32_t node = source.nodeId();
  ASSERT_NE(node, 0u);
  Reader reader(node);
  std::vector<std::uint8_t> pixels;
  auto picture = reader.await(0x2060C0, pixels);
  ASSERT_TRUE(picture) << "no picture of the first colour";
  EXPECT_EQ(picture->width, 160);
  EXPECT_EQ(picture->height, 90);
  EXPECT_EQ(pixels.size(), 160u * 90 * 4);
  EXPECT_EQ(rgbAt(pixels, 160, 0, 0), 0x2060C0u);
  // The first and the last pixel, so a wrong row length or a picture cut short shows up as well as
  // a wrong colour.
  EXPECT_EQ(rgbAt(pixels, 160, 159, 89), 0x2060C0u);
  EXPECT_EQ(pixels[3], 0xFF) << "opaque";
  EXPECT_EQ(reader.stream->size(), std::make_pair(160, 90));
  // Presented on this machine's monotonic clock, moments ago.
  EXPECT_LE(picture->presentedNanos, hostTimeNanosNow());
  EXPECT_GT(picture->presentedNanos, hostTimeNanosNow() - 2'000'000'000);

  source.setColour(0xF0A010);
  EXPECT_TRUE(reader.await(0xF0A010, pixels)) << "the change of colour did not arrive";
  EXPECT_FALSE(reader.stream->ended());
}

// The letters give the byte order in memory. The set covers blue first, red first, and a leading
// byte that holds padding or alpha, so both channel order and offset are exercised. The lambda
// turns each name into the test's suffix, which has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatTest,
                         ::testing::Values(FormatCase{"BGRx", SPA_VIDEO_FORMAT_BGRx},
                                           FormatCase{"RGBx", SPA_VIDEO_FORMAT_RGBx},
                                           FormatCase{"xRGB", SPA_VIDEO_FORMAT_xRGB},
                                           FormatCase{"ABGR", SPA_VIDEO_FORMAT_ABGR}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PipeWireCaptureTest, ThePointerComesAsMetadataAndIsDrawnOnlyWhenAsked) {
  TestVideoSource source({.width = 200, .height = 100, .cursorMetadata = true});
  source.setColour(0x000000);
  source.setPointer(std::pair{50, 40});
  Reader reader(source.nodeId());
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(reader.await(0x000000, pixels));
  // A separate wait, so the test does not depend on the position being known as soon as the first
  // picture is.
  ASSERT_TRUE(waitUntil([&] { return reader.stream->cursorPosition().has_value(); }));
  EXPECT_TRUE(reader.stream->reportsCursor());
  EXPECT_DOUBLE_EQ(reader.stream->cursorPosition()->x, 50);
  EXPECT_DOUBLE_EQ(reader.stream->cursorPosition()->y, 40);

  // The cursor's white square, its hot spot at the pointer.
  auto picture = reader.stream->copyLatest(pixels, /*withCursor=*/true);
  ASSERT_TRUE(picture);
  EXPECT_EQ(rgbAt(pixels, 200, 52, 42), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(pixels, 200, 48, 38), 0x000000u) << "nothing above and left of the hot spot";
  // Copied again from the same source without the cursor: the pointer is drawn into the caller's
  // copy, and the stored picture must stay free of it.
  picture = reader.stream->copyLatest(pixels, /*withCursor=*/false);
  EXPECT_EQ(rgbAt(pixels, 200, 52, 42), 0x000000u) << "the picture itself has no cursor";

  source.setPointer(std::pair{150, 80});
  // Both coordinates come from one call, so they belong to the same reported position.
  ASSERT_TRUE(waitUntil([&] {
    const auto at = reader.stream->cursorPosition();
    return at && at->x == 150 && at->y == 80;
  }));
  source.setPointer(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return !reader.stream->cursorPosition(); })) << "a hidden pointer has no position";
}

TEST(PipeWireCaptureTest, PicturesAndCursorImagesThatPointOutsideTheirBuffersAreLeftOut) {
  TestVideoSource source({.width = 128, .height = 64, .cursorMetadata = true, .lying = true});
  source.setColour(0x40C080);
  source.setPointer(std::pair{10, 10});
  Reader reader(source.nodeId());
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(reader.await(0x40C080, pixels, /*withCursor=*/true));
  // Many of each lie go by; every picture read is whole and true.
  const std::uint64_t from = source.sent();
  // Progress is measured in pictures the source has sent, not in time, so a slow machine still
  // sees 60 more go by.
  while (source.sent() < from + 60) {
    const auto picture = reader.stream->copyLatest(pixels, /*withCursor=*/true);
    // A copy must succeed every time: a picture that is left out may not take the last good one
    // with it.
    ASSERT_TRUE(picture);
    ASSERT_EQ(pixels.size(), 128u * 64 * 4);
    // The three pixels checked lie away from the pointer at (10, 10), so the cursor that is drawn
    // does not disturb the comparison.
    EXPECT_EQ(rgbAt(pixels, 128, 100, 50), 0x40C080u);
    EXPECT_EQ(rgbAt(pixels, 128, 0, 0), 0x40C080u);
    EXPECT_EQ(rgbAt(pixels, 128, 127, 63), 0x40C080u);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(reader.stream->ended());
}

TEST(PipeWireCaptureTest, APictureWithoutCursorMetadataReportsNoPointer) {
  TestVideoSource source({.width = 64, .height = 64});
  source.setColour(0x102030);
  Reader reader(source.nodeId());
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(reader.await(0x102030, pixels));
  // Asked only after a picture has arrived, so the answer is not merely that of a stream that has
  // yet to receive anything.
  EXPECT_FALSE(reader.stream->reportsCursor());
  EXPECT_FALSE(reader.stream->cursorPosition());
}

// Collects what a capture delivers, reduced to size, centre colour and time stamp so that long
// runs don't pile up pixels. Callbacks write under the mutex and signal `changed`.
struct Collector : StreamOutput, StreamDelegate {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::tuple<int, int, std::uint32_t, std::int64_t>> frames;  // width, height, centre, stamp
  std::vector<std::string> stops;
  void streamDidOutputVideo(const VideoFrame& frame) override {
    std::lock_guard lock(mutex);
    frames.emplace_back(frame.width, frame.height, rgbAt(frame.bgra, frame.width, frame.width / 2, frame.height / 2),
                        frame.hostTimeNanos);
    changed.notify_all();
  }
  void streamDidOutputAudio(const AudioBuffer&, StreamOutputType) override {}
  void streamDidStop(const CaptureError& error) override {
    std::lock_guard lock(mutex);
    stops.push_back(error.what());
    changed.notify_all();
  }
  // The predicate is evaluated under the mutex, so it reads the vectors without locking. Calling
  // this while already holding the mutex would lock it twice.
  template <typename Pred>
  bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, pred);
  }
};

TEST(PipeWireCaptureTest, ACaptureKeepsItsSizeWhenTheSourceIsResizedAndStopsWhenTheSourceEnds) {
  TestVideoSource source({.width = 320, .height = 180});
  source.setColour(0x3366CC);
  Reader reader(source.nodeId());
  ContentFilter filter(DesktopSource{reader.stream, 320, 180, false});
  StreamConfiguration configuration;
  configuration.width = 320;
  configuration.height = 180;
  Collector collector;
  DispatchQueue video("test-video");
  // Declared after the collector and the queue, so it is destroyed before them and they outlive
  // the stream that refers to them.
  CaptureStream stream(filter, configuration, &collector);
  stream.addStreamOutput(&collector, StreamOutputType::Screen, video);
  stream.startCapture();
  ASSERT_TRUE(collector.waitFor([&] { return collector.frames.size() >= 10; }));

  // The picture grows and changes colour: frames keep the take's size.
  source.resize(640, 200);
  source.setColour(0xCC3366);
  ASSERT_TRUE(waitUntil([&] { return reader.stream->size() == std::make_pair(640, 200); }))
      << "the new size was not agreed";
  // back() is valid here because at least ten frames have arrived and none is ever removed. Once
  // the new colour shows, pictures sent after the resize are known to come through.
  ASSERT_TRUE(collector.waitFor([&] { return std::get<2>(collector.frames.back()) == 0xCC3366; }))
      << "the capture stopped or never showed the new colour";
  {
    // Confined to this block: the stop callback needs the mutex, and so does the waitFor below.
    std::lock_guard lock(collector.mutex);
    // Goes over all frames since the start, so it covers those before, during and after the change
    // of size.
    for (const auto& [w, h, centre, stamp] : collector.frames) {
      EXPECT_EQ(w, 320);
      EXPECT_EQ(h, 180);
    }
    // Stamped on the frame clock's grid: never closer than one interval.
    for (std::size_t i = 1; i < collector.frames.size(); ++i)
      EXPECT_GE(std::get<3>(collector.frames[i]) - std::get<3>(collector.frames[i - 1]), 16'000'000);
  }

  // The desktop stops sharing: the capture stops by itself, once.
  source.end();
  ASSERT_TRUE(collector.waitFor([&] { return !collector.stops.empty(); })) << "the end went unnoticed";
  // Gives a second report time to arrive while the mutex is still free.
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(collector.mutex);
  EXPECT_EQ(collector.stops.size(), 1u);
  EXPECT_EQ(collector.stops.front(), "The desktop stopped sharing the screen");
  // The stream keeps the same reason that the delegate was given.
  EXPECT_EQ(reader.stream->ended(), "The desktop stopped sharing the screen");
}

TEST(PipeWireCaptureTest, AStillImageOfTheChosenSourceIsFittedIntoThePreviewSize) {
  TestVideoSource source({.width = 640, .height = 200});
  source.setColour(0x00FF00);
  Reader reader(source.nodeId());
  std::vector<std::uint8_t> pixels;
  // Waits for a picture first, so the still image has something to show.
  ASSERT_TRUE(reader.await(0x00FF00, pixels));
  StreamConfiguration configuration;
  configuration.width = 320;
  configuration.height = 200;
  configuration.scalesToFit = true;
  const VideoFrame still = captureImage(ContentFilter(DesktopSource{reader.stream, 640, 200, false}), configuration);
  ASSERT_EQ(still.width, 320);
  ASSERT_EQ(still.height, 200);
  EXPECT_EQ(rgbAt(still.bgra, 320, 160, 100), 0x00FF00u);
  // 640 x 200 is halved to 320 x 100 to fit the width, leaving 50 rows above and below. Row 10 is
  // in the upper bar and row 100 in the picture.
  EXPECT_EQ(rgbAt(still.bgra, 320, 160, 10), 0x000000u) << "bars above a wide picture";
}

TEST(PipeWireCaptureTest, AStreamOfANodeThatIsNotThereEndsOrNeverShowsAPicture) {
  Reader reader(999999);
  // Creating the reader succeeds even for a missing node; what gives it away is that no picture
  // comes within the limit.
  EXPECT_FALSE(reader.stream->waitForPicture(500ms));
  ContentFilter filter(DesktopSource{reader.stream, 100, 100, false});
  Collector collector;
  DispatchQueue video("test-video");
  CaptureStream stream(filter, StreamConfiguration{}, &collector);
  stream.addStreamOutput(&collector, StreamOutputType::Screen, video);
  // With no picture to begin from, the start has to fail with an error and leave the stream
  // stopped, not run without frames.
  EXPECT_THROW(stream.startCapture(), CaptureError);
  EXPECT_FALSE(stream.isRunning());
}

// Runs as a test of its own: the private server does not come back.
TEST(PipeWireServerLossTest, AStreamWhoseServerGoesAwaySaysSoAndItsCaptureStops) {
  const char* pid = std::getenv("PELORIN_DESKTOP_PIPEWIRE_PID");
  // Ends the test before the value reaches atoi, which must not be given a null pointer.
  ASSERT_NE(pid, nullptr) << "run inside with-wayland-desktop";
  TestVideoSource source({.width = 64, .height = 64});
  source.setColour(0x808080);
  Reader reader(source.nodeId());
  ContentFilter filter(DesktopSource{reader.stream, 64, 64, false});
  Collector collector;
  DispatchQueue video("test-video");
  CaptureStream stream(filter, StreamConfiguration{}, &collector);
  stream.addStreamOutput(&collector, StreamOutputType::Screen, video);
  stream.startCapture();
  // Frames must be flowing first, so that the loss hits a running capture.
  ASSERT_TRUE(collector.waitFor([&] { return collector.frames.size() >= 5; }));
  // SIGKILL can't be caught, so the server has no chance to take leave of its clients, and the
  // loss has to be noticed from the connection itself.
  ASSERT_EQ(::kill(std::atoi(pid), SIGKILL), 0);
  ASSERT_TRUE(collector.waitFor([&] { return !collector.stops.empty(); })) << "the loss went unnoticed";
  // The text differs from the one for a source that ends, so the two causes can be told apart.
  EXPECT_EQ(collector.stops.front(), "The connection to the PipeWire server was lost");
  EXPECT_TRUE(reader.connection->lost());
}

}  // namespace
}  // namespace pelorin::capture
