#pragma once
// The HAL output unit. On a simulated hardware device, once started, it
// calls its render callback on a paced real-time activity of the audio
// clock, once per device buffer period (see HalUnit), and hands the rendered
// frames, through the hardware's own volume and mute, to the device's sink.
// On a plug-in device (the virtual device among them) it feeds the device's
// I/O as an application does (see PluginDeviceFeed).
#include <cstdint>
#include <vector>

#include "HalUnit.h"

namespace pelorin::sim {

class OutputUnit : public HalUnit {
 public:
  using RenderProc = HalUnit::CallbackProc;
  using RenderCallback = HalUnit::Callback;

  explicit OutputUnit(AudioSystem& system);
  ~OutputUnit() override;

  // The client format, on the input scope of element 0: packed interleaved
  // 32-bit float, 1 to 8 channels.
  Status setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format);
  Status setRenderCallback(FourCC scope, std::uint32_t element, RenderCallback callback);
  // The device's buffer frame size (global scope, element 0).
  Status getBufferFrameSize(FourCC scope, std::uint32_t element, std::uint32_t& frames) const;

 private:
  void allocate(std::uint32_t maxFrames, const StreamFormat& format) override;
  bool reachesPluginDevices() const override { return true; }
  std::shared_ptr<IOClient> makePluginClient() override;
  void runBlock(HostTime now, std::uint32_t frames) noexcept override;
  void runStreamBlock(float* interleaved, std::uint32_t frames, HostTime now) noexcept override;
  void render(float* interleaved, std::uint32_t frames, HostTime now) noexcept;

  // Touched by the activity only while running.
  std::vector<float> buffer_;
  AudioBufferList list_;
};

}  // namespace pelorin::sim
