#pragma once
// An audio file open for writing. The container follows the file's
// extension: .wav (RIFF WAVE), .aif/.aiff/.aifc (AIFF, AIFF-C for float),
// .m4a/.mp4 (MPEG-4 with AAC). Linear PCM is written directly (header and
// samples, nothing else), AAC through FFmpeg. Callers write float PCM in the processing format (the file's rate
// and channel count, non-interleaved; interleaved float is accepted too);
// integer files clamp samples outside -1 … 1.
//
// The file is created (or truncated) by the constructor and complete once
// close() returns or the object is destroyed.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "AudioFileSettings.h"
#include "AudioFormat.h"

namespace pelorin::media {

class AudioFile {
 public:
  // Throws MediaError with the library's message when the settings are
  // refused or the file cannot be created; nothing is left behind then.
  AudioFile(const std::filesystem::path& path, const AudioFileSettings& settings);
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const AudioFileSettings& fileSettings() const { return settings_; }
  const AudioFormat& processingFormat() const { return processingFormat_; }
  // Frames written so far.
  std::int64_t length() const { return length_; }

  // Writes buffer.frameLength() frames. Throws MediaError on a write error
  // or a buffer whose rate or channel count differs from the file's.
  void write(const PCMBuffer& buffer);
  // Hands what was written so far to the file system with the headers'
  // sizes brought up to date (whole frames), so the file as it stands plays
  // that far even if the program dies before close(). An AAC file needs
  // none: its fragments are complete as they are cut. Throws MediaError on
  // a write error.
  void flush();
  // Finishes the file (headers, encoder tail). Throws MediaError when that
  // fails; further writes then throw.
  void close();

  class Backend;

 private:
  std::filesystem::path path_;
  AudioFileSettings settings_;
  AudioFormat processingFormat_;
  std::int64_t length_ = 0;
  std::unique_ptr<Backend> backend_;
};

}  // namespace pelorin::media
