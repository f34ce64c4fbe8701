/*
 * Computes the video bit rate and supplies the shared audio format and the file writers.
 */
#include "MediaDefaults.h"

#include <algorithm>

namespace pelorin::recording {

std::int64_t videoBitrate(std::int64_t width, std::int64_t height, std::int64_t framesPerSecond) {
  const auto atLeastOne = [](std::int64_t v) { return v < 2 ? std::int64_t{1} : v; };
  const std::int64_t pixels = atLeastOne(width) * atLeastOne(height);
  // Multiplied as double before clamping: 1920 x 1080 at 60 fps gives 24,883,200 bit/s, while 1280
  // x 720 at 30 gives 5,529,600 and is raised to 8,000,000.
  const double bits = static_cast<double>(atLeastOne(framesPerSecond)) * static_cast<double>(pixels) * 0.2;
  return static_cast<std::int64_t>(std::clamp(bits, 8'000'000.0, 120'000'000.0));
}

const media::AudioFormat& sharedExportAudioFormat() {
  // Built on the first call, once even with several threads, so the returned reference stays valid
  // between calls.
  static const media::AudioFormat format{media::SampleFormat::float32, 48000, 2, false};
  return format;
}

std::unique_ptr<media::AudioFile> makeAudioFileForWriting(const std::filesystem::path& path,
                                                          const media::AudioFileSettings& settings) {
  return std::make_unique<media::AudioFile>(path, settings);
}

std::unique_ptr<media::AssetWriter> makeAssetWriter(const std::filesystem::path& path, media::FileType type) {
  return std::make_unique<media::AssetWriter>(path, type);
}

}  // namespace pelorin::recording
