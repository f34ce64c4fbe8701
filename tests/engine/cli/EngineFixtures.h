#pragma once
// Songs and models for the engine program's tests: WAV files written with
// the engine's own writer, stand-in models from the separation tests' script.
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "AudioBuffer.h"
#include "TemporaryFolder.h"

namespace veltrum::testing {

// gain.onnx (stem s = (s + 1) x input), short.onnx (five stems only),
// junk.onnx (not a model).
inline std::string model(const char* name) {
  return (pelorin::testing::generatedModels(VELTRUM_SEPARATION_MODEL_SCRIPT) / name).string();
}

// Channels that differ from each other, well inside -1..1; with `beat`, a
// loud click every half second on top, so that tempo and loudness register.
inline AudioBuffer test_song(std::size_t frames, std::uint32_t rate = 44100, std::size_t channels = 2) {
  AudioBuffer song;
  song.sample_rate = rate;
  song.channels.assign(channels, std::vector<float>(frames));
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < frames; ++i)
      song.channels[c][i] = 0.3f * std::sin(0.05f * static_cast<float>(i) * (1.0f + 0.3f * static_cast<float>(c))) +
                            (i % (rate / 2) < 200 ? 0.4f : 0.0f);
  return song;
}

// A square wave of the given amplitude (its peak is exactly that).
inline AudioBuffer square(std::size_t frames, float amplitude, std::uint32_t rate = 44100) {
  AudioBuffer song;
  song.sample_rate = rate;
  song.channels.assign(1, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) song.channels[0][i] = (i / 50) % 2 == 0 ? amplitude : -amplitude;
  return song;
}

inline AudioBuffer silence(std::size_t frames, std::uint32_t rate = 44100) {
  AudioBuffer song;
  song.sample_rate = rate;
  song.channels.assign(2, std::vector<float>(frames, 0.0f));
  return song;
}

inline std::string write_song(const std::filesystem::path& path, const AudioBuffer& song) {
  if (auto wrote = song.write_wav(path); !wrote) throw std::runtime_error(wrote.error().report());
  return path.string();
}

}  // namespace veltrum::testing
