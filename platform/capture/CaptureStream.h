#pragma once
// A running capture of one content filter: screen frames at most every
// minimumFrameInterval, and the registered system audio and microphone
// sources while it runs, each handed to its output on the queue given for
// that output. A capture that breaks (display connection lost, window gone)
// stops by itself and tells its delegate once.
#include <atomic>
#include <memory>
#include <mutex>

#include "CaptureTypes.h"
#include "queue/DispatchQueue.h"

namespace pelorin::capture {

enum class StreamOutputType { Screen, Audio, Microphone };

class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  // The frame lives for the call only: its pixels are reused for a later
  // frame, so an output that keeps it copies it.
  virtual void streamDidOutputVideo(const VideoFrame& frame) = 0;
  virtual void streamDidOutputAudio(const AudioBuffer& buffer, StreamOutputType type) = 0;
};

class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  // Called on the video queue when the capture stopped on its own.
  virtual void streamDidStop(const CaptureError& error) = 0;
};

class CaptureStream {
 public:
  CaptureStream(ContentFilter filter, StreamConfiguration configuration, StreamDelegate* delegate);
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  // Throws CaptureError for an output type added twice, or a microphone
  // output while microphone capture is not supported.
  void addStreamOutput(StreamOutput* output, StreamOutputType type, DispatchQueue& queue);
  // Connects, takes the first frame and starts delivering; throws CaptureError.
  void startCapture();
  // After it returns no output or delegate call runs or follows.
  void stopCapture();
  bool isRunning() const { return running_; }

 private:
  struct Route {
    StreamOutput* output = nullptr;
    DispatchQueue* queue = nullptr;
  };
  struct Running;
  void tick();
  void startAudio(StreamOutputType type);

  ContentFilter filter_;
  StreamConfiguration configuration_;
  StreamDelegate* delegate_;
  Route routes_[3];
  std::unique_ptr<Running> run_;
  std::atomic<bool> running_{false};
};

}  // namespace pelorin::capture
