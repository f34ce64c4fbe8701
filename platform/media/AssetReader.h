#pragma once
// Reads a movie or audio file: its tracks (kind, natural size, rotation from
// the display matrix, time range), its duration, and decoded media through
// outputs: BGRA pixel buffers for a video track, 16-bit interleaved stereo
// for an audio track. A time range limits what the outputs hand out: video
// from the first frame at or after its start, audio cut to the sample.
// Files are opened as untrusted input (SecureInput.h).
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "AssetWriterSettings.h"
#include "AudioFormat.h"
#include "MediaError.h"
#include "MediaTime.h"
#include "PixelBuffer.h"

namespace pelorin::media {

struct AssetTrack {
  int trackID = 0;  // the stream's index in the file
  MediaType mediaType = MediaType::video;
  int naturalWidth = 0;
  int naturalHeight = 0;
  int rotationDegrees = 0;  // clockwise display rotation: 0, 90, 180 or 270
  MediaTimeRange timeRange;
  double nominalFrameRate = 0;
  int sampleRate = 0;
  int channelCount = 0;

  // The size as displayed (width and height swapped for 90 and 270).
  int orientedWidth() const { return rotationDegrees % 180 ? naturalHeight : naturalWidth; }
  int orientedHeight() const { return rotationDegrees % 180 ? naturalWidth : naturalHeight; }
};

struct SampleBuffer {
  MediaTime presentationTime;  // in the file's time, not the range's
  MediaTime duration;
  PixelBufferRef pixelBuffer;          // video outputs
  std::shared_ptr<PCMBuffer> audio;    // audio outputs: int16, interleaved
};

class AssetReaderOutput {
 public:
  virtual ~AssetReaderOutput() = default;
  virtual const AssetTrack& track() const = 0;
  // The next decoded sample, or none at the end of the range (or on an
  // error: see AssetReader::status()).
  virtual std::optional<SampleBuffer> copyNextSampleBuffer() = 0;
};

class AssetReader {
 public:
  enum class Status { unknown, reading, completed, failed, cancelled };

  // Throws MediaError when the file cannot be opened as media.
  explicit AssetReader(const std::filesystem::path& path);
  ~AssetReader();
  AssetReader(const AssetReader&) = delete;
  AssetReader& operator=(const AssetReader&) = delete;

  MediaTime duration() const { return duration_; }
  const std::vector<AssetTrack>& tracks() const { return tracks_; }
  std::vector<AssetTrack> tracks(MediaType type) const;

  // Set before startReading(); the default is the whole file.
  MediaTimeRange timeRange{MediaTime::zero(), MediaTime::invalid()};

  // Throws MediaError for an unknown track or one of the other kind. With a
  // width and height (of the stored, unrotated picture) the frames come
  // scaled to that size; 0 keeps the decoded size.
  std::shared_ptr<AssetReaderOutput> addVideoOutput(int trackID, int width = 0, int height = 0);
  std::shared_ptr<AssetReaderOutput> addAudioOutput(int trackID, int sampleRate = 48000);

  bool startReading();
  void cancelReading();
  Status status() const;
  std::optional<MediaError> error() const;

  class Output;

 private:
  std::filesystem::path path_;
  MediaTime duration_;
  std::vector<AssetTrack> tracks_;
  std::vector<std::shared_ptr<Output>> outputs_;
  Status status_ = Status::unknown;
};

}  // namespace pelorin::media
