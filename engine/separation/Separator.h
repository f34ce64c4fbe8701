#pragma once
// Turns one song into six stem buffers. Implementations may be shared by
// several threads at once.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "AudioBuffer.h"
#include "Error.h"
#include "SongFile.h"
#include "Stem.h"

namespace veltrum {

// Six (stem, buffer) pairs in kStems order.
using StemBuffers = std::vector<std::pair<Stem, AudioBuffer>>;

// Called on the separating thread with values in (0, 1]; the last call is 1.0.
using ProgressCallback = std::function<void(float)>;

// What the stems of a song are: channels, rate and length in frames.
struct StemLayout {
  std::size_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::size_t frames = 0;
};

// Takes the stems a stretch at a time as a separation finishes them: one
// span per channel, all as long. Each stem's frames come in order; the
// stems take turns. An error ends the separation with that error.
class StemSink {
 public:
  virtual ~StemSink() = default;
  virtual Result<void> append(Stem stem, std::span<const std::span<const float>> channels) = 0;
};

class Separator {
 public:
  virtual ~Separator() = default;

  virtual Result<StemBuffers> separate_with_progress(const AudioBuffer& input,
                                                     const ProgressCallback& progress) const = 0;

  // separate_with_progress without progress reports.
  Result<StemBuffers> separate(const AudioBuffer& input) const;

  // The stems' layout for a song of `channels` channels of `frames` frames
  // at `sample_rate` (as read from a WAV file: every channel as long).
  virtual StemLayout stem_layout(std::size_t channels, std::uint32_t sample_rate, std::size_t frames) const = 0;

  // Separates a song read from its file a stretch at a time and hands the
  // stems to `sink` as they are finished, so that neither the song nor its
  // stems are ever held whole. The stems' samples are those that
  // separate_with_progress gives for the loaded song, bit for bit; the
  // progress is reported alike.
  virtual Result<void> separate_song(SongFile& song, StemSink& sink, const ProgressCallback& progress) const = 0;
};

}  // namespace veltrum
