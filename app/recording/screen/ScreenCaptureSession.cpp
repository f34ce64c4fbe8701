/*
 * Builds a capture stream with its settings and outputs, and passes what it delivers to the
 * delegate. Frames and sound go straight through in the stream's own callback, while an error is
 * posted to the main thread and dropped if the session is gone by then.
 */
#include "ScreenCaptureSession.h"

#include "CaptureSettings.h"

namespace pelorin::recording {

ScreenCaptureSession::ScreenCaptureSession(PostToMain postToMain) : postToMain_(std::move(postToMain)) {}

// The flag is cleared before the capture stops, so an error task still waiting on the main thread
// returns without touching the session.
ScreenCaptureSession::~ScreenCaptureSession() {
  *alive_ = false;
  if (stream_) stream_->stopCapture();
}

void ScreenCaptureSession::start(const capture::ContentFilter& filter, bool includeMicrophone,
                                 const std::optional<std::string>& microphoneDeviceID, int width, int height) {
  capture::StreamConfiguration configuration;
  configuration.width = width;
  configuration.height = height;
  configuration.minimumFrameInterval = 1.0 / 60.0;
  configuration.showsCursor = true;
  configuration.capturesAudio = true;
  configuration.sampleRate = 48000;
  configuration.channelCount = 2;
  const bool microphone = capture::microphoneCaptureSupported();
  if (microphone) {
    configuration.captureMicrophone = includeMicrophone;
    if (includeMicrophone && microphoneDeviceID && !microphoneDeviceID->empty())
      configuration.microphoneCaptureDeviceID = microphoneDeviceID;
  }
  // The base is private, so the conversion has to happen here; inside make_unique it would not
  // compile.
  capture::StreamDelegate* self = this;
  auto stream = std::make_unique<capture::CaptureStream>(filter, configuration, self);
  stream->addStreamOutput(this, capture::StreamOutputType::Screen, videoQueue_);
  stream->addStreamOutput(this, capture::StreamOutputType::Audio, audioQueue_);
  if (microphone && includeMicrophone)
    stream->addStreamOutput(this, capture::StreamOutputType::Microphone, audioQueue_);
  stream->startCapture();
  // Kept only once startCapture() has returned: if that throws, the local stream is destroyed and
  // an idle session stays idle.
  stream_ = std::move(stream);
  log_.info("Screen capture started (%ldx%ld)", long(width), long(height));
}

void ScreenCaptureSession::stop() {
  if (!stream_) return;
  stream_->stopCapture();
  stream_.reset();
  log_.info("Screen capture stopped");
}

void ScreenCaptureSession::streamDidOutputVideo(const capture::VideoFrame& frame) {
  // Loaded once, so the null test and the call see the same pointer even if setDelegate() runs in
  // between.
  if (auto* delegate = delegate_.load()) delegate->handleVideoSample(frame);
}

void ScreenCaptureSession::streamDidOutputAudio(const capture::AudioBuffer& buffer, capture::StreamOutputType type) {
  auto* delegate = delegate_.load();
  if (!delegate) return;
  if (type == capture::StreamOutputType::Audio) delegate->handleAudioSample(buffer);
  else if (type == capture::StreamOutputType::Microphone) delegate->handleMicrophoneSample(buffer);
}

// Leaves stream_ set, so isRunning() stays true until stop() is called.
void ScreenCaptureSession::streamDidStop(const capture::CaptureError& error) {
  log_.error("Stream stopped with error: %s", error.what());
  if (!delegate_.load()) return;
  std::weak_ptr<bool> alive = alive_;
  postToMain_([this, alive, error] {
    if (!alive.lock() || !*alive.lock()) return;
    if (auto* delegate = delegate_.load()) delegate->handleStreamError(error);
  });
}

}  // namespace pelorin::recording
