#pragma once
// A hardware device that lives on a real audio server rather than in the
// simulation: what the client side asks of the server for it. Volume and
// mute requests go to the server (its answer comes back as a state change of
// the device); a unit on the device runs on a stream of the server instead
// of a paced thread of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "AudioClock.h"
#include "AudioTypes.h"

namespace pelorin::sim {

// One unit's stream on the server. stop() disconnects it: once it has
// returned, the process function is not called again. A cycle stuck inside
// the unit (a callback that never returns) is waited for a bounded time;
// then stop() returns false and the stream is let go with that cycle still
// in it (cycleReturned() says when it came back). Destroying a stream stops
// it first.
class UnitStream {
 public:
  virtual ~UnitStream() = default;
  virtual bool stop() = 0;
  virtual bool cycleReturned() const = 0;
  // Cycles the server ran without data from this stream, or with a buffer
  // it could not deliver, since the stream started.
  virtual std::uint64_t underruns() const = 0;
};

struct UnitStreamRequest {
  // Called on the server's real-time data thread with the cycle's frames,
  // interleaved in the request's format: filled by an output unit, read by
  // an input unit. No lock, no allocation, no logging.
  using Process = void (*)(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept;

  FourCC direction = 0;  // scope::kOutput (plays to the device) or scope::kInput
  StreamFormat format;
  std::uint32_t periodFrames = 512;  // the latency the unit asks the server for
  Process process = nullptr;
  void* context = nullptr;
  std::string name;  // how the server lists the stream
};

class ServerDevice {
 public:
  virtual ~ServerDevice() = default;
  // Called with no lock of the audio system held.
  virtual void requestVolume(float scalar) = 0;
  virtual void requestMute(bool muted) = 0;
  // A stream to (output) or from (input) this device only; null when the
  // server refuses it or the device is gone.
  virtual std::unique_ptr<UnitStream> openStream(const UnitStreamRequest& request) = 0;
};

}  // namespace pelorin::sim
