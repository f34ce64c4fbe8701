#pragma once
// The writers behind AudioFile: linear PCM (WAV, AIFF) written directly,
// AAC through FFmpeg.
#include <filesystem>
#include <memory>

#include "AudioFile.h"

namespace pelorin::media {

class AudioFile::Backend {
 public:
  virtual ~Backend() = default;
  // Interleaved float frames.
  virtual void writeInterleaved(const float* samples, std::int64_t frames) = 0;
  // Planar float frames.
  virtual void writePlanar(const float* const* planes, std::int64_t frames) = 0;
  // What close() would leave readable, without closing: see AudioFile::flush.
  virtual void flush() {}
  virtual void close() = 0;
};

std::unique_ptr<AudioFile::Backend> makePcmFileBackend(const std::filesystem::path& path,
                                                       const AudioFileSettings& settings, bool aiff);
std::unique_ptr<AudioFile::Backend> makeAacFileBackend(const std::filesystem::path& path,
                                                       const AudioFileSettings& settings);

}  // namespace pelorin::media
