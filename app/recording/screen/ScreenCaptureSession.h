#pragma once
// One capture stream for the screen recorder: configures it for a content
// filter and pixel size (60 frames a second at most, BGRA, cursor drawn in,
// 48 kHz stereo system audio, the microphone when asked and supported),
// starts and stops it, and hands every frame and audio buffer to its
// delegate by kind: screen frames on the video queue, system audio and the
// microphone on the audio queue. A stream that stops by itself is reported
// once, on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CaptureStream.h"
#include "log/Logger.h"
#include "queue/DispatchQueue.h"

namespace pelorin::recording {

class ScreenCaptureSessionDelegate {
 public:
  virtual ~ScreenCaptureSessionDelegate() = default;
  virtual void handleVideoSample(const capture::VideoFrame& frame) = 0;        // video queue
  virtual void handleAudioSample(const capture::AudioBuffer& buffer) = 0;      // audio queue
  virtual void handleMicrophoneSample(const capture::AudioBuffer& buffer) = 0;  // audio queue
  virtual void handleStreamError(const capture::CaptureError& error) = 0;      // main thread
};

class ScreenCaptureSession : private capture::StreamOutput, private capture::StreamDelegate {
 public:
  using PostToMain = std::function<void(std::function<void()>)>;
  explicit ScreenCaptureSession(PostToMain postToMain);
  ~ScreenCaptureSession() override;

  // The delegate must outlive the session or be cleared first.
  void setDelegate(ScreenCaptureSessionDelegate* delegate) { delegate_ = delegate; }

  // Throws capture::CaptureError; a failed start leaves the session idle.
  void start(const capture::ContentFilter& filter, bool includeMicrophone,
             const std::optional<std::string>& microphoneDeviceID, int width, int height);
  // Without a running stream returns at once.
  void stop();
  bool isRunning() const { return stream_ != nullptr; }

 private:
  void streamDidOutputVideo(const capture::VideoFrame& frame) override;
  void streamDidOutputAudio(const capture::AudioBuffer& buffer, capture::StreamOutputType type) override;
  void streamDidStop(const capture::CaptureError& error) override;

  PostToMain postToMain_;
  std::atomic<ScreenCaptureSessionDelegate*> delegate_{nullptr};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  DispatchQueue videoQueue_{"com.brennick.pelorin.screen-video"};
  DispatchQueue audioQueue_{"com.brennick.pelorin.screen-audio"};
  std::unique_ptr<capture::CaptureStream> stream_;
  log::Logger log_{"ScreenCaptureSession"};
};

}  // namespace pelorin::recording
