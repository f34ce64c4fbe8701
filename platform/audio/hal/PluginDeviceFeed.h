#pragma once
// What an output unit on a plug-in device is to that device's I/O: a client
// that produces output, as an application playing to the device is. Each I/O
// cycle pulls the unit's render callback for as many client frames as the
// cycle needs at the client's rate, converts them to the device's rate by
// linear interpolation (the unit's converter) and lays them into the
// cycle's two channels: a mono client in both, a client with more channels
// with its first two. The same rate passes the frames through unchanged.
//
// renderOutput runs on the device's I/O thread: no lock, no allocation; the
// buffers are sized at creation for the longest cycle the host runs.
#include <cstdint>
#include <vector>

#include "AudioTypes.h"
#include "IOClient.h"

namespace pelorin::sim {

class PluginDeviceFeed : public IOClient {
 public:
  using RenderProc = Status (*)(void* refCon, std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);

  // `render` may be null: the feed then plays silence.
  PluginDeviceFeed(RenderProc render, void* refCon, const StreamFormat& clientFormat);

  bool producesOutput() const override { return true; }
  void renderOutput(float* interleaved, const IOCycle& cycle) noexcept override;

  // Client frames the render callback has been asked for so far.
  double clientSampleTime() const { return sampleTime_; }

 private:
  // Appends `frames` client frames from the callback after the held ones;
  // `at` is the host time of the first of them.
  void pull(std::uint32_t frames, HostTime at) noexcept;
  float sample(std::size_t frame, std::uint32_t channel) const noexcept {
    return held_[frame * channels_ + channel];
  }

  RenderProc render_;
  void* refCon_;
  double clientRate_;
  std::uint32_t channels_;
  std::uint32_t capacity_;  // client frames held_ can take
  std::vector<float> held_;  // client frames not yet consumed, interleaved
  std::uint32_t heldFrames_ = 0;
  double position_ = 0;  // where the next device frame falls among the held frames
  double sampleTime_ = 0;
  AudioBufferList list_;
};

}  // namespace pelorin::sim
