/*
 * Runs one capture: a timer on the video queue grabs frames, and audio sources push buffers that
 * are posted to their outputs' queues. startCapture() picks the portal reader or the X11 grabber,
 * tries it with one grab and only then installs the run; tick() asks the frame clock for a due
 * slot before it grabs. What belongs to a run sits in Running, whose shared delivering flag tells
 * queued work that the stream has stopped. Outputs have to be added before startCapture() to be
 * served by that run.
 */
#include "CaptureStream.h"

#include <cmath>
#include <optional>

#include "AudioSources.h"
#include "CaptureSettings.h"
#include "FrameClock.h"
#include "FrameGrabber.h"
#include "PipeWireVideoStream.h"
#include "PortalFrameReader.h"
#include "XcbConnection.h"

namespace pelorin::capture {

struct CaptureStream::Running {
  // Declared before grabber and so destroyed after it, since FrameGrabber keeps a reference and
  // sends requests in its destructor.
  std::unique_ptr<XcbConnection> connection;  // X11 content only
  std::unique_ptr<FrameProducer> grabber;
  DispatchQueue::TimerId timer = 0;
  std::int64_t frameNanos = 0;
  std::optional<FrameClock> clock;
  // Shared with the audio callbacks, which may still hold it after the run is gone.
  std::shared_ptr<std::atomic<bool>> delivering = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<AudioSource> sources[2];  // system audio, microphone
  bool stoppedByItself = false;
};

CaptureStream::CaptureStream(ContentFilter filter, StreamConfiguration configuration, StreamDelegate* delegate)
    : filter_(std::move(filter)), configuration_(std::move(configuration)), delegate_(delegate) {}

CaptureStream::~CaptureStream() { stopCapture(); }

void CaptureStream::addStreamOutput(StreamOutput* output, StreamOutputType type, DispatchQueue& queue) {
  Route& route = routes_[static_cast<int>(type)];
  if (route.output) throw CaptureError("The stream already has an output of this type");
  if (type == StreamOutputType::Microphone && !microphoneCaptureSupported())
    throw CaptureError("This system cannot capture the microphone in a stream");
  route = Route{output, &queue};
}

void CaptureStream::startCapture() {
  if (running_) throw CaptureError("The stream is already capturing");
  auto run = std::make_unique<Running>();
  if (const DesktopSource* chosen = filter_.desktopSource()) {
    // The stream runs already (the desktop's chooser was answered); its
    // first picture comes as soon as the desktop draws.
    if (!chosen->stream->waitForPicture(std::chrono::seconds(3)))
      throw CaptureError(chosen->stream->ended().value_or("The desktop sent no picture of the screen"));
    run->grabber = std::make_unique<PortalFrameReader>(chosen->stream, configuration_);
  } else {
    run->connection = std::make_unique<XcbConnection>();
    run->grabber = std::make_unique<FrameGrabber>(*run->connection, filter_, configuration_);
  }
  // A content that cannot be read fails the start; the frame's pixels hold
  // the first delivered one.
  run->grabber->recycle(std::move(run->grabber->grab().bgra));
  // Zero or a negative interval falls back to 1/60 s, which rounds to 16666667 ns.
  const double interval = configuration_.minimumFrameInterval > 0 ? configuration_.minimumFrameInterval : 1.0 / 60;
  run->frameNanos = std::llround(interval * 1e9);
  // Whatever threw above leaves run_ and running_ untouched, so a failed start can be repeated.
  run_ = std::move(run);
  running_ = true;
  if (const Route& video = routes_[0]; video.output) {
    // Started before the timer, so its first wake falls in the first slot.
    run_->clock.emplace(hostTimeNanosNow(), run_->frameNanos);
    run_->timer = video.queue->repeatEvery(std::chrono::nanoseconds(run_->frameNanos), [this] { tick(); });
  }
  if (configuration_.capturesAudio) startAudio(StreamOutputType::Audio);
  if (configuration_.captureMicrophone && microphoneCaptureSupported()) startAudio(StreamOutputType::Microphone);
}

void CaptureStream::startAudio(StreamOutputType type) {
  // A copy, so the callbacks below need no access to the stream itself.
  const Route route = routes_[static_cast<int>(type)];
  if (!route.output) return;
  const bool mic = type == StreamOutputType::Microphone;
  std::shared_ptr<AudioSource> source = mic ? microphoneSource() : systemAudioSource();
  if (!source) return;
  run_->sources[mic ? 1 : 0] = source;
  auto delivering = run_->delivering;
  source->start([route, type, delivering](AudioBuffer buffer) {
    if (!*delivering) return;
    route.queue->post([route, type, delivering, buffer = std::move(buffer)] {
      // Checked again on the queue, as the stream may have stopped since the buffer was posted.
      if (*delivering) route.output->streamDidOutputAudio(buffer, type);
    });
  });
}

void CaptureStream::tick() {
  Running* run = run_.get();
  if (!run || !*run->delivering || run->stoppedByItself) return;
  const std::optional<std::int64_t> slot = run->clock->take(hostTimeNanosNow());
  if (!slot) return;
  try {
    VideoFrame frame = run->grabber->grab();
    frame.hostTimeNanos = *slot;
    frame.durationNanos = run->frameNanos;
    routes_[0].output->streamDidOutputVideo(frame);
    run->grabber->recycle(std::move(frame.bgra));  // outputs copy what they keep
  } catch (const CaptureError& error) {
    // Later ticks return at once, so the delegate hears of it once. The run stays, and isRunning()
    // stays true, until stopCapture().
    run->stoppedByItself = true;
    for (auto& source : run->sources)
      if (source) source->stop();
    if (delegate_) delegate_->streamDidStop(error);
  }
}

// The order matters: the flag goes down first, then the timer and the sources end, and the queues
// are drained before the run is freed. A queue is not waited for from its own work, which could
// not finish while waiting.
void CaptureStream::stopCapture() {
  if (!running_) return;
  *run_->delivering = false;
  if (run_->timer) routes_[0].queue->cancel(run_->timer);
  for (auto& source : run_->sources)
    if (source) source->stop();
  // Let the queues run out what was posted before delivery stopped.
  for (const Route& route : routes_)
    if (route.queue && !route.queue->isCurrent()) route.queue->sync([] {});
  if (routes_[0].queue && !routes_[0].queue->isCurrent()) {
    // Freed on the video queue, where tick() runs, so no tick is using the run at that moment.
    routes_[0].queue->sync([this] { run_.reset(); });
  } else {
    run_.reset();
  }
  running_ = false;
}

}  // namespace pelorin::capture
