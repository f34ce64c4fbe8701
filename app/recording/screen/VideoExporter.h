#pragma once
// The live writer of a screen recording: H.264 video from the captured
// frames and one AAC track from the system audio, into which the microphone
// is mixed when asked to, in an MP4 file. Pauses are cut out of both tracks
// on one shared time base, and each sound buffer goes where its time puts it
// (silence for sound that never came), so the sound stays on the picture. Frames come on the video queue, system audio and
// microphone on the audio queue; start, pause, resume, finish and cancel on
// the owner's thread, start before the capture runs and finish after it
// stopped.
//
// It keeps up in real time: frames are encoded on the video input's own
// threads behind a short queue, and a frame that finds the queue full is
// dropped and counted, so the capture never waits on the encoder. The file
// is written in fragments, so a take cut off by a full disk or a crash
// plays up to its last second.
#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "AssetWriter.h"
#include "AssetWriterInput.h"
#include "AudioConverter.h"
#include "RecordingTimeline.h"
#include "ScreenTakeWriter.h"
#include "log/Logger.h"

namespace pelorin::recording {

class VideoExporter : public ScreenTakeWriter {
 public:
  // Two seconds of microphone at 48 kHz wait for system audio to ride on.
  static constexpr std::size_t kMicFIFOFrames = 96000;

  class ExporterError : public std::runtime_error {
   public:
    static ExporterError setupFailed(const std::string& text) { return ExporterError("Setup failed: " + text); }
    static ExporterError alreadyWriting() { return ExporterError("Already writing"); }

   private:
    using std::runtime_error::runtime_error;
  };

  VideoExporter();
  ~VideoExporter() override;

  void start(const std::filesystem::path& file, int width, int height, bool includeMic) override;
  void appendVideo(const capture::VideoFrame& frame) override;
  void appendAudio(const capture::AudioBuffer& buffer) override;
  void appendMic(const capture::AudioBuffer& buffer) override;
  void pause(std::int64_t hostNanos) override { timeline_->pause(hostNanos); }
  void resume(std::int64_t hostNanos) override { timeline_->resume(hostNanos); }
  std::filesystem::path finish() override;
  void cancel() override;
  std::optional<std::string> failure() const override;

  bool isWriting() const { return isWriting_; }
  long appendedVideo() const { return appendedVideo_; }
  // Frames dropped because the encoder was behind (or had failed).
  long droppedVideo() const { return droppedVideo_; }
  // Whether a frame appended now would be kept (for sources that can wait).
  bool isReadyForVideo() const { return isWriting_ && videoInput_ && videoInput_->isReadyForMoreMediaData(); }
  long appendedAudio() const { return appendedAudio_; }
  long receivedMic() const { return receivedMic_; }
  long droppedMicFrames() const;
  std::size_t queuedMicFrames() const;

 private:
  // Interleaved stereo float at 48 kHz, converted when the source differs.
  std::optional<std::vector<float>> toMixFormat(const capture::AudioBuffer& buffer,
                                                std::unique_ptr<media::AudioConverter>& converter);
  void enqueueMicrophone(const std::vector<float>& stereo);
  void dequeueMicrophone(std::vector<float>& stereo);
  void startSessionOnce();
  // Audio queue: `frames` of silence where the track ends.
  void appendSilence(std::int64_t frames);
  void reset();

  std::unique_ptr<media::AssetWriter> assetWriter_;
  std::shared_ptr<media::AssetWriterInput> videoInput_;
  std::shared_ptr<media::AssetWriterInput> audioInput_;
  std::atomic<bool> isWriting_{false};
  std::filesystem::path outputURL_;
  bool includeMic_ = false;
  std::unique_ptr<RecordingTimeline> timeline_;
  std::mutex stateLock_;  // the session start and the microphone queue
  bool sessionStarted_ = false;
  std::deque<float> micFIFO_;  // interleaved left, right
  long droppedMicFrames_ = 0;
  std::optional<std::int64_t> audioEnd_;                    // audio queue only: where the track ends, in samples
  std::unique_ptr<media::AudioConverter> systemConverter_;  // audio queue only
  std::unique_ptr<media::AudioConverter> micConverter_;     // audio queue only
  std::atomic<long> appendedVideo_{0};
  std::atomic<long> droppedVideo_{0};
  std::atomic<long> appendedAudio_{0};
  std::atomic<long> receivedMic_{0};
  log::Logger log_{"VideoExporter"};
};

}  // namespace pelorin::recording
