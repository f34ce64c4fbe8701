/*
 * Fills interleaved stereo buffers either from a computed sine or from samples already held in
 * memory. The two factories finish setting up a player before handing it out, and renderOutput
 * then carries playback forward through framesPlayed_. That counter is both the position the next
 * cycle starts from and the progress finished() compares with the file's length.
 */
#include "SimulatedPlayer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelorin::sim {

std::shared_ptr<SimulatedPlayer> SimulatedPlayer::tone(double frequencyHz, float amplitude) {
  std::shared_ptr<SimulatedPlayer> player(new SimulatedPlayer);
  player->frequency_ = frequencyHz;
  player->amplitude_ = amplitude;
  return player;
}

std::expected<std::shared_ptr<SimulatedPlayer>, std::string> SimulatedPlayer::wavFile(
    const std::filesystem::path& path) {
  // libsndfile expects a zeroed format field when it opens an ordinary file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return std::unexpected(std::string("cannot open ") + path.string() + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.frames < 0) {
    sf_close(file);
    return std::unexpected(path.string() + " has no audio channels");
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> raw(static_cast<std::size_t>(info.frames) * channels);
  const sf_count_t read = sf_readf_float(file, raw.data(), info.frames);
  sf_close(file);

  std::shared_ptr<SimulatedPlayer> player(new SimulatedPlayer);
  player->isFile_ = true;
  // Sized by the frames actually read, so a short read adds no silent tail and a negative count
  // gives an empty player.
  player->file_.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)) * 2);
  for (std::size_t frame = 0; frame < player->file_.size() / 2; ++frame) {
    player->file_[frame * 2] = raw[frame * channels];
    player->file_[frame * 2 + 1] = raw[frame * channels + (channels > 1 ? 1 : 0)];
  }
  return player;
}

// The phase comes from the absolute frame number, so no rounding error accumulates and block sizes
// don't matter: 1000 Hz at 48000 Hz reaches its peak at k = 12.
float SimulatedPlayer::toneSample(double frequencyHz, float amplitude, double sampleRate, std::uint64_t k) {
  return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * static_cast<double>(k) /
                                                  sampleRate));
}

void SimulatedPlayer::renderOutput(float* interleaved, const IOCycle& cycle) noexcept {
  const std::uint64_t start = framesPlayed_.load(std::memory_order_relaxed);
  if (isFile_) {
    const std::uint64_t total = file_.size() / 2;
    // With 1000 frames in total and start at 900, a 256-frame cycle copies 100, zeroes 156 and
    // leaves the position at 1000.
    const std::uint64_t available = start < total ? total - start : 0;
    const auto frames = static_cast<std::size_t>(std::min<std::uint64_t>(available, cycle.frameCount));
    std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(start * 2), frames * 2, interleaved);
    std::fill(interleaved + frames * 2, interleaved + std::size_t{cycle.frameCount} * 2, 0.0f);
    framesPlayed_.store(start + frames, std::memory_order_release);
    return;
  }
  for (std::uint32_t i = 0; i < cycle.frameCount; ++i) {
    const float sample = toneSample(frequency_, amplitude_, cycle.sampleRate, start + i);
    interleaved[std::size_t{i} * 2] = sample;
    interleaved[std::size_t{i} * 2 + 1] = sample;
  }
  framesPlayed_.store(start + cycle.frameCount, std::memory_order_release);
}

bool SimulatedPlayer::finished() const { return isFile_ && framesPlayed() >= file_.size() / 2; }

}  // namespace pelorin::sim
