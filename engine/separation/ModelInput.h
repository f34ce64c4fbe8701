#pragma once
// The stereo pair a separation network reads, at the network's rate, a
// segment at a time: channels 0 and 1 of the song (channel 0 twice for mono),
// converted with resample_linear when the song has another rate.
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioBuffer.h"
#include "Error.h"
#include "SongFile.h"

namespace veltrum {

class ModelInput {
 public:
  virtual ~ModelInput() = default;

  // W: the converted left channel's length; the right one is read as that
  // long too.
  virtual std::size_t length() const = 0;

  // Copies samples [begin, begin + count) of both channels into the segment
  // (left half, then right half), which is zero-filled beforehand: a shorter
  // right channel reads as silence. Segments are asked for in order; the
  // range lies inside the first W samples.
  virtual Result<void> copy_segment(std::size_t begin, std::size_t count, std::vector<float>& segment) = 0;
};

// Over a song in memory, which must outlive the input.
std::unique_ptr<ModelInput> model_input(const AudioBuffer& song, std::uint32_t model_rate);

// Over a song read from its file as the segments need it: only the samples
// of the current segment are held, converted a stretch at a time.
std::unique_ptr<ModelInput> model_input(SongFile& song, std::uint32_t model_rate);

}  // namespace veltrum
