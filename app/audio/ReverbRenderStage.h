#pragma once
// The reverb unit as the output render path drives it. The unit renders the
// block in place into `buffers` (two one-channel buffers over the left and
// right work arrays), pulling its input through `input`. Real-time thread: no
// locks, no allocation. Its status is not reported back.
#include "ReverbInputContext.h"
#include "hal/AudioTypes.h"

namespace pelorin::audio {

class ReverbRenderStage {
 public:
  virtual ~ReverbRenderStage() = default;
  virtual void render(const sim::AudioTimeStamp& timeStamp, const ReverbInputContext& input,
                      sim::AudioBufferList& buffers) noexcept = 0;
};

}  // namespace pelorin::audio
