#pragma once
// The stand-in separation models (see make_separation_models.py), generated
// once per program, and test songs for them.
#include <cmath>
#include <filesystem>

#include "AudioBuffer.h"
#include "TemporaryFolder.h"

namespace veltrum::testing {

inline std::filesystem::path separation_model(const char* name) {
  return pelorin::testing::generatedModels(VELTRUM_SEPARATION_MODEL_SCRIPT) / name;
}

// A song whose channels differ (so a swapped or mixed channel shows), values
// well inside -1..1.
inline AudioBuffer test_song(std::size_t frames, std::uint32_t rate = 44100, std::size_t channels = 2) {
  AudioBuffer song;
  song.sample_rate = rate;
  song.channels.resize(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    song.channels[c].resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      song.channels[c][i] = 0.5f * std::sin(static_cast<float>(i) * (0.001f + 0.0007f * static_cast<float>(c)) + c);
    }
  }
  return song;
}

}  // namespace veltrum::testing
