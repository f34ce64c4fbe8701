#pragma once
// A capture stream of a benchmark's own on the PipeWire server that notes
// when clicks pass one node: an application's output, or a sink's monitor
// (what the speakers play). Each click's time is that of its first sample
// at or above the threshold, on the graph's clock: the start of the cycle
// that carried it (CLOCK_MONOTONIC, as the driver stamped the cycle) plus
// the sample's place in the cycle. Listeners on two nodes therefore compare
// to the sample, whichever driver paces each node, and a click needs no
// time stamp of the application that played it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelorin::bench {

class ClickListener {
 public:
  struct Options {
    std::string target;            // the node's name
    bool monitor = false;          // the target is a sink: listen at its monitor
    float threshold = 0.02f;       // the level a click's first sample reaches
    double quietSeconds = 0.1;     // after a click, how long nothing counts
  };
  // Connects to the server in XDG_RUNTIME_DIR; ready() says once the
  // stream runs.
  explicit ClickListener(Options options);
  ~ClickListener();
  ClickListener(const ClickListener&) = delete;
  ClickListener& operator=(const ClickListener&) = delete;

  // Cycles seen so far (0 until the stream is linked and running).
  std::uint64_t cycles() const;
  // A click heard: its time (ns, CLOCK_MONOTONIC) and the graph's cycle
  // that carried it: its frames (the quantum) and rate (0 when the server
  // did not say).
  struct Click {
    std::int64_t at = 0;
    std::uint32_t quantum = 0;
    std::uint32_t rate = 0;
  };
  // The clicks heard so far, in order.
  std::vector<Click> clicks() const;
  // The loudest sample heard so far.
  float peak() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace pelorin::bench
