// A running capture: frame pacing, audio routing, microphone support and the
// stop of a stream whose window went away.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "AudioSources.h"
#include "CaptureSettings.h"
#include "CaptureStream.h"
#include "ShareableContent.h"
#include "TestWindow.h"

namespace pelorin::capture {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;

// Serves as both output and delegate of a stream. Callbacks append under the mutex and signal
// `changed`, and the test thread sleeps in waitFor until its condition holds. The queue pointers
// are dereferenced in the callbacks, so they must be set before a capture starts; the fixture's
// SetUp does that.
struct Recorder : StreamOutput, StreamDelegate {
  DispatchQueue* videoQueue = nullptr;
  DispatchQueue* audioQueue = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<VideoFrame> frames;
  std::vector<std::pair<StreamOutputType, AudioBuffer>> audio;
  std::vector<std::string> stops;
  // Sticks once set: a single callback on the wrong queue fails the test, however many later ones
  // are right.
  bool wrongQueue = false;

  void streamDidOutputVideo(const VideoFrame& frame) override {
    std::lock_guard lock(mutex);
    wrongQueue |= !videoQueue->isCurrent();
    frames.push_back(frame);
    changed.notify_all();
  }
  void streamDidOutputAudio(const AudioBuffer& buffer, StreamOutputType type) override {
    std::lock_guard lock(mutex);
    wrongQueue |= !audioQueue->isCurrent();
    audio.emplace_back(type, buffer);
    changed.notify_all();
  }
  void streamDidStop(const CaptureError& error) override {
    std::lock_guard lock(mutex);
    stops.push_back(error.what());
    changed.notify_all();
  }
  // Sanitizer builds run many times slower; the limit only bounds a wait.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  static constexpr auto kWaitLimit = 30000ms;
#else
  static constexpr auto kWaitLimit = 5000ms;
#endif
  // The predicate runs with the mutex held, so it may read the vectors directly but must not lock
  // the mutex itself. The result is false if the limit passes first.
  template <typename Pred>
  bool waitFor(Pred pred, std::chrono::milliseconds limit = kWaitLimit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, pred);
  }
};

// Hands out one buffer per start at a fixed value, on a thread of its own.
struct FakeSource : AudioSource {
  float value;
  explicit FakeSource(float v) : value(v) {}
  std::thread thread;
  std::atomic<bool> running{false};
  void start(Sink sink) override {
    // Set before the thread exists; otherwise the loop could find it false and end without sending
    // a buffer.
    running = true;
    // The sink is copied into the thread, which goes on calling it after start has returned.
    thread = std::thread([this, sink] {
      while (running) {
        AudioBuffer b;
        b.hostTimeNanos = hostTimeNanosNow();
        b.samples.assign(960, value);
        sink(b);
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  void stop() override {
    running = false;
    // Once the join returns, no further buffer can reach the sink. The check lets stop be called
    // without a start, or twice. A source that was started must be stopped before it is destroyed,
    // since destroying a joinable std::thread terminates the program.
    if (thread.joinable()) thread.join();
  }
};

struct CaptureStreamTest : ::testing::Test {
  DispatchQueue videoQueue{"test.video"};
  DispatchQueue audioQueue{"test.audio"};
  Recorder recorder;
  void SetUp() override {
    recorder.videoQueue = &videoQueue;
    recorder.audioQueue = &audioQueue;
  }
  // These settings are made through free functions, not on a stream, so they would carry over into
  // the next test if they were not put back.
  void TearDown() override {
    setSystemAudioSource(nullptr);
    setMicrophoneSource(nullptr);
    setMicrophoneCaptureSupported(true);
  }
  StreamConfiguration config(int w, int h) {
    StreamConfiguration c;
    c.width = w;
    c.height = h;
    return c;
  }
};

TEST_F(CaptureStreamTest, DeliversFramesNoFasterThanSixtyASecond) {
  const Display display = fetchShareableContent(false, true).displays.at(0);
  CaptureStream stream(ContentFilter(display, {}), config(640, 360), &recorder);
  stream.addStreamOutput(&recorder, StreamOutputType::Screen, videoQueue);
  stream.startCapture();
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.frames.size() >= 10; }));
  stream.stopCapture();
  std::lock_guard lock(recorder.mutex);
  const std::size_t delivered = recorder.frames.size();
  EXPECT_FALSE(recorder.wrongQueue);
  for (std::size_t i = 1; i < delivered; ++i) {
    // A sixtieth of a second is 16,666,667 ns when rounded, so this bound leaves roughly 1 ms of
    // slack while still catching two frames in one interval.
    const auto gap = recorder.frames[i].hostTimeNanos - recorder.frames[i - 1].hostTimeNanos;
    EXPECT_GE(gap, 15'600'000) << "frame " << i;
  }
  EXPECT_EQ(recorder.frames[0].width, 640);
  EXPECT_EQ(recorder.frames[0].durationNanos, 16'666'667);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.frames.size(), delivered);  // nothing after stop
}

TEST_F(CaptureStreamTest, RoutesSystemAudioAndMicrophoneToTheAudioQueue) {
  // Each source has a value of its own, so a buffer delivered under the wrong type is not counted
  // and the wait below runs out. Both values are exact in binary, which makes comparing with ==
  // sound.
  auto system = std::make_shared<FakeSource>(0.25f);
  auto mic = std::make_shared<FakeSource>(-0.5f);
  setSystemAudioSource(system);
  setMicrophoneSource(mic);
  const Display display = fetchShareableContent(false, true).displays.at(0);
  StreamConfiguration c = config(64, 64);
  c.capturesAudio = true;
  c.captureMicrophone = true;
  CaptureStream stream(ContentFilter(display, {}), c, &recorder);
  stream.addStreamOutput(&recorder, StreamOutputType::Audio, audioQueue);
  stream.addStreamOutput(&recorder, StreamOutputType::Microphone, audioQueue);
  stream.startCapture();
  // Takes no lock, because waitFor calls it with the recorder's mutex already held.
  auto count = [&](StreamOutputType type, float value) {
    int n = 0;
    for (auto& [t, b] : recorder.audio) n += t == type && b.samples.at(0) == value;
    return n;
  };
  ASSERT_TRUE(recorder.waitFor([&] {
    return count(StreamOutputType::Audio, 0.25f) >= 3 && count(StreamOutputType::Microphone, -0.5f) >= 3;
  }));
  stream.stopCapture();
  // FakeSource clears this flag only in stop, so it shows that stopCapture reached both sources
  // before returning.
  EXPECT_FALSE(system->running);
  EXPECT_FALSE(mic->running);
  EXPECT_FALSE(recorder.wrongQueue);
}

TEST_F(CaptureStreamTest, MicrophoneOutputNeedsSupport) {
  setMicrophoneCaptureSupported(false);
  const Display display = fetchShareableContent(false, true).displays.at(0);
  CaptureStream stream(ContentFilter(display, {}), config(64, 64), &recorder);
  // Missing support affects the microphone type alone, and the refusal comes when the output is
  // added, not at the start of the capture.
  EXPECT_NO_THROW(stream.addStreamOutput(&recorder, StreamOutputType::Audio, audioQueue));
  EXPECT_THROW(stream.addStreamOutput(&recorder, StreamOutputType::Microphone, audioQueue), CaptureError);
}

TEST_F(CaptureStreamTest, StopsOnceByItselfWhenTheWindowGoesAway) {
  TestWindow window(10, 10, 200, 100, {{200, 0x112233}}, "Efimera");
  Window listed;
  for (const Window& w : fetchShareableContent(false, true).windows)
    if (w.windowID == window.id()) listed = w;
  // Without a match `listed` would still be a default Window, and the test would go on to capture
  // something else.
  ASSERT_EQ(listed.windowID, window.id());
  CaptureStream stream(ContentFilter(listed), config(200, 100), &recorder);
  stream.addStreamOutput(&recorder, StreamOutputType::Screen, videoQueue);
  stream.startCapture();
  // Waiting for a frame makes sure the window is lost during a running capture; the failure to
  // start is the subject of the next test.
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.frames.empty(); }));
  window.destroy();
  ASSERT_TRUE(recorder.waitFor([&] { return !recorder.stops.empty(); }));
  // Leaves time for a second report to arrive, with the mutex free so that it could be recorded.
  // The explicit stop that follows must not add one either.
  std::this_thread::sleep_for(100ms);
  stream.stopCapture();
  std::lock_guard lock(recorder.mutex);
  EXPECT_EQ(recorder.stops.size(), 1u);
  EXPECT_EQ(recorder.stops[0], "The captured window is gone");
}

TEST_F(CaptureStreamTest, StartFailsForAWindowThatIsGone) {
  Window gone;
  {
    // The window lives only inside this block, while the copy in `gone` keeps its ID beyond it.
    TestWindow window(10, 10, 200, 100, {{200, 0x112233}}, "Breve");
    for (const Window& w : fetchShareableContent(false, true).windows)
      if (w.windowID == window.id()) gone = w;
  }
  CaptureStream stream(ContentFilter(gone), config(200, 100), &recorder);
  stream.addStreamOutput(&recorder, StreamOutputType::Screen, videoQueue);
  // Building the stream and adding an output raise no error for the stale window. Starting does,
  // and it must leave the stream not running.
  EXPECT_THROW(stream.startCapture(), CaptureError);
  EXPECT_FALSE(stream.isRunning());
}

}  // namespace
}  // namespace pelorin::capture
