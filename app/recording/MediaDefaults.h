#pragma once
// The media parameters shared by everything that writes audio or video: the
// video bit-rate rule, the live writer's audio mixing format, and the two
// throwing constructors for audio files and MPEG-4 asset writers. Errors of
// the media layer pass through unchanged (MediaError).
#include <cstdint>
#include <filesystem>
#include <memory>

#include "AssetWriter.h"
#include "AudioFile.h"
#include "AudioFormat.h"

namespace pelorin::recording {

// 0.2 bit per pixel per frame, between 8 and 120 Mbit/s; sizes and rates
// below 2 count as 1.
std::int64_t videoBitrate(std::int64_t width, std::int64_t height, std::int64_t framesPerSecond);

// Float, 48000 Hz, 2 channels, non-interleaved; one object for the process.
const media::AudioFormat& sharedExportAudioFormat();

std::unique_ptr<media::AudioFile> makeAudioFileForWriting(const std::filesystem::path& path,
                                                          const media::AudioFileSettings& settings);

std::unique_ptr<media::AssetWriter> makeAssetWriter(const std::filesystem::path& path, media::FileType type);

}  // namespace pelorin::recording
