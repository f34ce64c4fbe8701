#pragma once
// An audio file opened for reading: its processing format (32-bit float,
// one plane per channel, the file's own rate and channel count, or a rate
// the caller asks for), its length in frames, and reads of the next frames
// from the current position. Files
// are opened as untrusted input (see SecureInput.h) and decoded with FFmpeg.
// A packet the decoder rejects is skipped (see StreamDecoder.h).
// Throws media::MediaError when the file cannot be opened or decoded.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;

namespace pelorin::media {
class FrameResampler;
class StreamDecoder;
}

namespace pelorin::audiograph {

class AudioFileReader {
 public:
  explicit AudioFileReader(const std::filesystem::path& path);
  // Resampled to `outputRate` frames per second (the file's own rate when 0).
  AudioFileReader(const std::filesystem::path& path, double outputRate);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  double sampleRate() const { return sampleRate_; }
  int channelCount() const { return channels_; }
  // Frames in the file: from the container's duration, exact for PCM files.
  std::int64_t length() const { return length_; }

  // Reads up to `frames` frames into `planes` (channelCount() planes of at
  // least `frames` floats); returns the frames read, 0 at the end.
  std::int64_t read(float* const* planes, std::int64_t frames);
  // Reads the rest of the file (from the current position), one vector per channel.
  std::vector<std::vector<float>> readAll();

 private:
  bool decodeMore();
  // Appends up to `capacity` converted frames of `frame` (null: what the
  // resampler still holds) to the pending planes; the frames appended.
  int convert(const AVFrame* frame, int capacity);
  void release();

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  std::unique_ptr<media::StreamDecoder> decoder_;
  AVFrame* frame_ = nullptr;
  std::unique_ptr<media::FrameResampler> resampler_;
  int stream_ = -1;
  double sampleRate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;
  bool ended_ = false;
  std::vector<std::vector<float>> pending_;  // decoded, not yet read
  std::size_t pendingOffset_ = 0;
};

}  // namespace pelorin::audiograph
