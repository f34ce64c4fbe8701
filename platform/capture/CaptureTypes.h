#pragma once
// What screen capture hands around: displays, windows, the content a stream
// records, its configuration, the frames and audio buffers it delivers and
// the errors it throws. Coordinates are X11 root coordinates in pixels (one
// point is one pixel on this platform: the point-pixel scale is 1).
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pelorin::capture {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool operator==(const Rect&) const = default;
};

// A failure of the capture service; what() is its localized description.
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One monitor of the X screen (RandR).
struct Display {
  std::uint32_t displayID = 0;  // the monitor's name atom
  std::string name;
  int width = 0, height = 0;
  Rect frame;
};

struct RunningApplication {
  std::string applicationName;     // WM_CLASS class, else the process name
  std::string bundleIdentifier;    // WM_CLASS instance
  pid_t processID = 0;             // 0 when unknown
};

struct Window {
  std::uint32_t windowID = 0;
  Rect frame;
  std::optional<std::string> title;
  std::optional<RunningApplication> owningApplication;
  bool isOnScreen = false;
  int windowLayer = 0;  // 0: normal windows; above, docks, menus, tooltips higher; the desktop below
};

class PipeWireVideoStream;

// A source the desktop's ScreenCast portal chose (a monitor or a window, as
// the desktop offers), read from the PipeWire stream it handed over. Its
// coordinates are the stream's pixels.
struct DesktopSource {
  std::shared_ptr<PipeWireVideoStream> stream;
  int width = 0, height = 0;  // the stream's picture size when it was chosen
  bool isWindow = false;
};

struct ShareableContent {
  std::vector<Display> displays;
  std::vector<Window> windows;  // front to back
};

// What a stream or a screenshot records: one display without some windows,
// one window alone (independent of what covers it), or what the desktop's
// portal chose.
class ContentFilter {
 public:
  ContentFilter(const Display& display, std::vector<Window> excludingWindows)
      : target_(display), excluded_(std::move(excludingWindows)) {}
  explicit ContentFilter(const Window& desktopIndependentWindow) : target_(desktopIndependentWindow) {}
  explicit ContentFilter(DesktopSource chosen) : target_(std::move(chosen)) {}

  bool isWindow() const { return std::holds_alternative<Window>(target_); }
  const Display* display() const { return std::get_if<Display>(&target_); }
  const Window* window() const { return std::get_if<Window>(&target_); }
  const DesktopSource* desktopSource() const { return std::get_if<DesktopSource>(&target_); }
  const std::vector<Window>& excludedWindows() const { return excluded_; }
  // The content's rectangle in points, relative to its own origin.
  Rect contentRect() const {
    if (const DesktopSource* chosen = desktopSource()) return Rect{0, 0, double(chosen->width), double(chosen->height)};
    const Rect f = isWindow() ? window()->frame : display()->frame;
    return Rect{0, 0, f.width, f.height};
  }
  double pointPixelScale() const { return 1.0; }

 private:
  std::variant<Display, Window, DesktopSource> target_;
  std::vector<Window> excluded_;
};

struct StreamConfiguration {
  int width = 0, height = 0;
  double minimumFrameInterval = 1.0 / 60.0;  // seconds
  bool showsCursor = true;
  bool scalesToFit = false;  // keep the aspect ratio inside width x height
  bool capturesAudio = false;
  int sampleRate = 48000;
  int channelCount = 2;
  bool captureMicrophone = false;
  std::optional<std::string> microphoneCaptureDeviceID;
};

// One BGRA frame (premultiplied, opaque), rows top to bottom.
struct VideoFrame {
  std::int64_t hostTimeNanos = 0;  // CLOCK_MONOTONIC at capture; a stream's frame: when it fell due
  std::int64_t durationNanos = 0;
  int width = 0, height = 0;
  int bytesPerRow = 0;
  std::vector<std::uint8_t> bgra;
};

// Interleaved 32-bit float audio.
struct AudioBuffer {
  std::int64_t hostTimeNanos = 0;  // CLOCK_MONOTONIC of the first frame
  int sampleRate = 48000;
  int channels = 2;
  std::vector<float> samples;  // frames x channels
  int frameCount() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
};

std::int64_t hostTimeNanosNow();

}  // namespace pelorin::capture
