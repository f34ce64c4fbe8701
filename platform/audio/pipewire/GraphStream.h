#pragma once
// One audio stream of this program on the PipeWire server, 32-bit float
// interleaved: a unit's playback to or capture from a device, the sink and
// source a plug-in device is published as, an application's level meter.
//
// `process` runs on the server's real-time data thread once per graph cycle
// with the cycle's frames: to fill for a stream that produces, to read for
// one that consumes. It must not lock, allocate or log. Cycles without a
// buffer, and cycles more than two periods apart (the thread was held
// back), count as under-runs; the connection's thread logs them.
//
// Creation and destruction take the connection's loop lock (or run on its
// thread). Once the destructor has returned, `process` is not called again;
// a cycle stuck inside `process` for good (a unit that never returns) is
// waited for at most kStopWaitSeconds, and its stream is then left behind
// rather than waited for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AudioClock.h"
#include "NodeDescription.h"
#include "ServerDevice.h"

struct pw_stream;

namespace pelorin::sim::pw {

class ServerConnection;

struct GraphStreamSpec {
  using Process = void (*)(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept;

  std::string name;         // node.name
  std::string description;  // node.description (the name when empty)
  bool produces = true;     // plays into the graph (else takes from it)
  PropertyMap properties;   // media.class, target.object, ...
  double rate = 48000.0;    // 0: the graph's rate
  std::uint32_t channels = 2;
  std::uint32_t latencyFrames = 512;  // the period asked of the graph
  Process process = nullptr;
  void* context = nullptr;
};

class GraphStream {
 public:
  static constexpr double kStopWaitSeconds = 1.0;
  static constexpr std::uint32_t kMaxFrames = 16384;

  // On the loop's thread or under its lock; null (and `error`) on failure.
  static std::unique_ptr<GraphStream> create(ServerConnection& connection, GraphStreamSpec spec, std::string& error);
  ~GraphStream();
  GraphStream(const GraphStream&) = delete;
  GraphStream& operator=(const GraphStream&) = delete;

  // Stops the cycles and destroys the stream (see the opening comment):
  // false when a cycle never returned and the stream was left behind.
  bool stop();
  // False while a cycle left behind has not come back.
  bool cycleReturned() const;
  // Cycles left behind, in this process, that have not come back.
  static std::size_t cyclesLetGo();
  // On the loop's thread: the connection is lost; the stream is gone.
  void forget();
  // The server's id of the stream's node (0 until the server told it).
  std::uint32_t nodeId() const;
  std::uint64_t underruns() const;
  // Under-runs not yet logged; the loop's thread logs and clears them.
  std::uint64_t takeUnloggedUnderruns();
  const std::string& name() const;
  // A new rate for the stream's format (the graph converts to it).
  void setRate(double rate);
  // The delay, in frames at the stream's rate, between the graph handing a
  // frame to this stream and that frame reaching what it plays to; the
  // server passes it on to the applications linked upstream.
  void setPlaybackLatency(std::uint32_t frames);

 private:
  GraphStream(ServerConnection& connection, std::unique_ptr<struct GraphStreamCore> core);
  bool stopLocked();
  void letGo();

  // What the data thread touches lives apart, so that a stream whose cycle
  // never returns can be left behind whole.
  ServerConnection& connection_;
  std::unique_ptr<GraphStreamCore> core_;
  GraphStreamCore* letGo_ = nullptr;  // kept for a cycle that never returned
};

// A unit's stream linked to the node named `target` and to no other
// (node.dont-reconnect: when that node goes, the stream is not moved
// elsewhere). On the loop's thread or under its lock; null (and logged)
// when the server refuses it.
std::unique_ptr<GraphStream> openUnitStream(ServerConnection& connection, const UnitStreamRequest& request,
                                            const std::string& target);

}  // namespace pelorin::sim::pw
