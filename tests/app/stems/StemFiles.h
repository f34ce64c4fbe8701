#pragma once
// Stem files for player and studio tests: float WAV files written through
// the program's own audio file writer, with the samples a test chooses.
#include <filesystem>
#include <functional>

#include "MediaDefaults.h"

namespace pelorin::stems::testing {

// Writes `frames` frames of `channels` channels; sample(c, i) gives each value.
inline void writeStem(const std::filesystem::path& path, std::int64_t frames,
                      const std::function<float(int, std::int64_t)>& sample, double rate = 44100, int channels = 2) {
  media::AudioFileSettings settings;
  settings.sampleRate = rate;
  settings.numberOfChannels = channels;
  settings.linearPCMBitDepth = 32;
  settings.linearPCMIsFloat = true;
  settings.linearPCMIsBigEndian = false;
  auto file = recording::makeAudioFileForWriting(path, settings);
  constexpr std::int64_t kChunk = 65536;
  media::PCMBuffer buffer(file->processingFormat(), kChunk);
  for (std::int64_t at = 0; at < frames; at += kChunk) {
    const std::int64_t n = std::min(kChunk, frames - at);
    for (int c = 0; c < channels; ++c)
      for (std::int64_t i = 0; i < n; ++i) buffer.floatChannel(c)[i] = sample(c, at + i);
    buffer.setFrameLength(static_cast<std::uint32_t>(n));
    file->write(buffer);
  }
  file->close();
}

}  // namespace pelorin::stems::testing
