#pragma once
// Reads the pictures of one PipeWire video node (the stream a ScreenCast
// portal hands over for the source the user chose) on a connection's loop
// thread: raw 32-bit RGB pictures in shared memory, turned into opaque BGRA
// as they arrive, the newest one kept for readers; and the pointer the
// stream reports as cursor metadata, with its image. The loop thread's
// process callback takes no locks and allocates nothing; what it keeps is
// allocated when the picture size is agreed.
//
// Readers may call from any thread, one at a time.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CaptureTypes.h"
#include "PointerEvents.h"

namespace pelorin::pipewire {
class Connection;
}  // namespace pelorin::pipewire

namespace pelorin::capture {

class FrameMailbox;

class PipeWireVideoStream {
 public:
  // Asks for the node's pictures. Throws CaptureError.
  PipeWireVideoStream(std::shared_ptr<pipewire::Connection> connection, std::uint32_t nodeId);
  ~PipeWireVideoStream();
  PipeWireVideoStream(const PipeWireVideoStream&) = delete;
  PipeWireVideoStream& operator=(const PipeWireVideoStream&) = delete;

  struct Picture {
    int width = 0, height = 0;
    std::int64_t presentedNanos = 0;  // when the desktop presented it, CLOCK_MONOTONIC
    std::uint64_t sequence = 0;       // grows with each new picture
  };
  // The newest picture, BGRA and tightly packed, copied into `pixels` (sized
  // to fit); with `withCursor`, the cursor the stream reports drawn in.
  // nullopt before the first picture.
  std::optional<Picture> copyLatest(std::vector<std::uint8_t>& pixels, bool withCursor);
  // Waits (bounded) until a first picture has come; false if none did.
  bool waitForPicture(std::chrono::milliseconds timeout) const;

  // The pointer in the picture's pixels as the stream last reported it;
  // nullopt while it is hidden or was never reported.
  std::optional<Point> cursorPosition() const;
  // Whether the stream has reported the pointer at all.
  bool reportsCursor() const;

  // Why the stream stopped delivering (the desktop stopped sharing, the
  // server went away), once it has.
  std::optional<std::string> ended() const;
  // Ends the stream from outside, with the reason readers will see.
  void markEnded(const std::string& reason);

  // The picture size agreed with the node (0 x 0 before).
  std::pair<int, int> size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::capture
