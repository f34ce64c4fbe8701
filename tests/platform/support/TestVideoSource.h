#pragma once
// A PipeWire video source of the test's own, standing in for the stream a
// ScreenCast portal hands over: every 10 ms (or as asked) a picture of one
// colour (optionally with moving stripes, or with the host clock's
// millisecond shown as a bar) in the chosen pixel format, optionally with the
// pointer as cursor metadata (its position and a small square image). The colour, the pointer and the
// picture size can change while it runs; ending it (or destroying it)
// takes its node away as a desktop that stops sharing does.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>


namespace pelorin::testing {

class TestVideoSource {
 public:
  struct Options {
    int width = 320, height = 200;
    std::uint32_t format = 0;  // an SPA video format; 0: BGRx
    bool cursorMetadata = false;
    int intervalMs = 10;  // how often it draws
    bool moving = false;  // stripes moving across the colour, for an encoder's work
    // A band across the middle of the picture shows the host clock's
    // millisecond of the current second when the picture was stamped: white
    // from the left for as many pixels, black after, up to pixel 1000 (as
    // the flash-and-click measurement reads it). The colour is elsewhere.
    bool clockBar = false;
    // Every other picture lies, drawn in red: its chunk reaches past the
    // buffer or its stride is too short or negative, and the cursor image's
    // offsets and size point outside the metadata (as a faulty or hostile
    // producer could send).
    bool lying = false;
  };
  // Connects to the default PipeWire server; nodeId() is known once it runs.
  explicit TestVideoSource(Options options);
  ~TestVideoSource();

  // The node id, waiting (bounded) until the server has given one; 0 if not.
  std::uint32_t nodeId();
  void setColour(std::uint32_t rgb) { colour_ = rgb; }
  // The pointer at (x, y) of the picture, or hidden.
  void setPointer(std::optional<std::pair<int, int>> at);
  // Offers a new picture size; the reader agrees to it as a desktop's would.
  void resize(int width, int height);
  // Takes the node away.
  void end();
  // Pictures sent so far.
  std::uint64_t sent() const { return sent_; }
  // When the source last changed to `rgb`: the time (CLOCK_MONOTONIC
  // nanoseconds) it sent the first picture in `rgb` after one in another
  // colour, the newest such. Empty while none was sent.
  std::optional<std::int64_t> changedTo(std::uint32_t rgb) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<std::uint32_t> colour_{0x000000};
  std::atomic<std::uint64_t> pointer_{0};
  std::atomic<bool> pointerShown_{false};
  std::atomic<std::uint64_t> sent_{0};
};

}  // namespace pelorin::testing
