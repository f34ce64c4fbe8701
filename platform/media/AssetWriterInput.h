#pragma once
// One track of an asset writer: video from BGRA pixel buffers or AAC audio
// from float PCM. Appends encode at once on the caller's thread, so an input
// is ready for more data whenever its writer is writing and it has not been
// marked finished. requestMediaDataWhenReady() runs a block on the input's
// own thread again and again while the input is ready, until the block marks
// the input finished or the writer stops writing.
//
// A video input that expects media data in real time works otherwise: its
// frames wait in a short queue for a thread of the input's own, which
// converts and encodes them, so a live source never waits on the encoder.
// While that queue is full the input is not ready, and a frame appended
// then is refused (the caller drops it). Finishing encodes what is queued.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "AssetWriterSettings.h"
#include "AudioFormat.h"
#include "BoundedQueue.h"
#include "MediaTime.h"
#include "PixelBuffer.h"

struct AVPacket;
struct AVStream;

namespace pelorin::media {

class AssetWriterCore;
class AudioConverter;
class AacEncoder;
class VideoEncoder;

class AssetWriterInput {
 public:
  static std::shared_ptr<AssetWriterInput> makeVideo(const VideoSettings& settings);
  static std::shared_ptr<AssetWriterInput> makeAudio(const AudioSettings& settings = {});
  ~AssetWriterInput();
  AssetWriterInput(const AssetWriterInput&) = delete;
  AssetWriterInput& operator=(const AssetWriterInput&) = delete;

  MediaType mediaType() const { return mediaType_; }
  const VideoSettings& videoSettings() const { return video_; }
  const AudioSettings& audioSettings() const { return audio_; }
  // Frames a real-time video input holds for its encoding thread.
  static constexpr std::size_t kRealTimeQueueDepth = 4;

  // Live sources set this before the writer starts; see above.
  bool expectsMediaDataInRealTime = false;
  // Display rotation of a video track, clockwise, in multiples of 90 degrees
  // (stored in the file's display matrix). Set before the writer starts.
  int rotationDegrees = 0;

  bool isReadyForMoreMediaData() const;
  // A video frame at its presentation time. Times must increase; a frame at
  // or before the previous one, or before the session start, is refused.
  bool append(const PixelBuffer& frame, MediaTime presentationTime);
  // The same for a buffer the input may keep: a real-time input queues it
  // (false when the queue is full), any other encodes it at once.
  bool append(PixelBufferRef frame, MediaTime presentationTime);
  // Audio in any float or 16-bit format; it is converted to the input's rate
  // and channels. The first buffer's time places the track; later buffers
  // follow on without gaps.
  bool append(const PCMBuffer& buffer, MediaTime presentationTime);
  // Buffers of the video size, for callers that draw frames themselves.
  PixelBufferPool& pixelBufferPool();

  void requestMediaDataWhenReady(std::function<void()> block);
  void markAsFinished();
  bool isFinished() const { return finished_; }

 private:
  friend class AssetWriter;
  friend class AssetWriterCore;
  explicit AssetWriterInput(MediaType type);
  void attach(const std::shared_ptr<AssetWriterCore>& core, AVStream* stream, bool globalHeader);
  void flush();
  void stopPump();
  void startEncodingThread();
  void stopEncodingThread(bool encodeQueued);
  bool encodeFrame(const PixelBuffer& frame, MediaTime presentationTime);
  void mux(AVPacket* packet, int encoderTimeBaseDen);
  bool fail(const std::exception& error);

  MediaType mediaType_;
  VideoSettings video_;
  AudioSettings audio_;
  std::weak_ptr<AssetWriterCore> core_;
  AVStream* stream_ = nullptr;

  mutable std::mutex encodeMutex_;
  std::mutex poolMutex_;
  std::unique_ptr<VideoEncoder> videoEncoder_;
  std::unique_ptr<AacEncoder> aacEncoder_;
  std::unique_ptr<AudioConverter> converter_;
  std::unique_ptr<PCMBuffer> converted_;
  std::unique_ptr<PixelBufferPool> pool_;
  std::optional<std::int64_t> lastVideoPts_;
  std::optional<std::int64_t> audioStartSample_;
  std::int64_t audioSamplesToSkip_ = 0;

  std::atomic<bool> finished_{false};
  std::thread pump_;

  struct QueuedFrame {
    PixelBufferRef buffer;
    MediaTime time;
  };
  std::unique_ptr<BoundedQueue<QueuedFrame>> queue_;  // real-time video only
  std::thread encodingThread_;
};

}  // namespace pelorin::media
