// The microphone on the simulated system with the real driver: arming,
// gating on the virtual input's reads, the ring writes and the permission.
#include <QSignalSpy>
#include <chrono>
#include <mutex>
#include <thread>

#include "AudioEngine.h"
#include "AudioSources.h"
#include "support/MicrophoneFixture.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;
using Auth = sim::CaptureAuthorization::AuthorizationStatus;

std::string line(const char* format, unsigned id, const char* name, double rate) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, id, name, rate);
  return buffer;
}

class AudioEngineMicrophoneTest : public testing::MicrophoneFixture {};

TEST_F(AudioEngineMicrophoneTest, CapturesOnlyWhileAnApplicationReadsTheVirtualInput) {
  AudioEngine& e = makeEngine();
  ASSERT_TRUE(e.isRunning());
  const auto setUp = engineLog();
  const std::vector<std::string> armed = {
      "Mic capture: authorization status = 3 (0=notDetermined,1=restricted,2=denied,3=authorized)",
      "Mic SHM mapped (inode " + std::to_string(e.micRing().inode()) + ")",
      "Mic capture: armed, gating on virtual mic consumption"};
  EXPECT_NE(std::search(setUp.begin(), setUp.end(), armed.begin(), armed.end()), setUp.end());
  EXPECT_TRUE(e.micGatingEnabled());

  run(1s);  // nobody reads the virtual input
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_FALSE(mic().isRunning());

  startRecording();
  const auto started = runUntil([&] { return e.isCapturingMic(); }, 1s);
  EXPECT_LE(started, 200ms);  // within two gating steps
  EXPECT_TRUE(logged("Virtual mic consumption detected, starting capture"));
  EXPECT_TRUE(logged(line("Mic capture started on device %u - %s at %f Hz", mic().id(), "Microphone", 48000.0)));
  EXPECT_TRUE(mic().isRunning());
  EXPECT_EQ(e.currentMicDeviceID(), mic().id());
  run(1s);
  EXPECT_TRUE(e.isCapturingMic());

  stopRecording();
  run(250ms);  // at most two steps without reads so far
  EXPECT_TRUE(e.isCapturingMic());
  run(150ms);  // the third idle step
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_FALSE(mic().isRunning());
  EXPECT_EQ(e.currentMicDeviceID(), 0u);
  EXPECT_TRUE(logged("Virtual mic idle, stopping capture (releasing physical mic)"));
  EXPECT_EQ(e.displayMicPeak(), 0.0f);
  EXPECT_TRUE(e.micGatingEnabled());  // armed again for the next reader
}

TEST_F(AudioEngineMicrophoneTest, A44100HzMicrophoneFillsTheRingAtTheDeviceRateInEveryChannel) {
  AudioEngine& e = captureFromToneMic(44100.0);
  EXPECT_TRUE(logged(line("Mic capture started on device %u - %s at %f Hz", toneMic().id(), "Tone Mic", 44100.0)));
  run(100ms);
  const std::int64_t from = micWriteHead();
  run(2s);
  const std::int64_t to = micWriteHead();
  EXPECT_NEAR(static_cast<double>(to - from), 96000.0, 600.0);  // one capture block either way
  float peak = 0.0f;
  for (std::int64_t k = from; k < to; ++k) {
    ASSERT_EQ(micSample(k, 1), micSample(k, 0)) << k;
    peak = std::max(peak, std::fabs(micSample(k, 0)));
  }
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_GT(e.displayMicPeak(), 0.1f);
}

// The scratch buffer is sized from the device's largest buffer when the unit
// is set up: blocks above 4096 frames are sound, not failed renders.
TEST_F(AudioEngineMicrophoneTest, AMicrophoneWith8192FrameBuffersFillsTheRing) {
  makeSystem();
  sim::HardwareDevice& bigMic = addToneMic(48000.0);
  ASSERT_EQ(bigMic.setBufferFrameSize(8192), sim::status::kOk);
  AudioEngine& e = makeEngine();
  e.setSelectedInputDeviceID(bigMic.id());
  startRecording();
  runUntil([&] { return e.isCapturingMic(); }, 1s);
  run(200ms);
  const std::int64_t from = micWriteHead();
  run(1s);
  const std::int64_t to = micWriteHead();
  EXPECT_NEAR(static_cast<double>(to - from), 48000.0, 8192.0);  // one capture block either way
  float peak = 0.0f;
  for (std::int64_t k = from; k < to; ++k) peak = std::max(peak, std::fabs(micSample(k, 0)));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_TRUE(e.isCapturingMic());
  EXPECT_FALSE(logged("Mic capture: render failing while virtual mic is in use, rebuilding capture unit"));
}

TEST_F(AudioEngineMicrophoneTest, MicrophoneVolumeZeroWritesSilenceWhileTheRingAdvances) {
  AudioEngine& e = captureFromToneMic(48000.0);
  run(100ms);
  const float loud = e.displayMicPeak();
  ASSERT_GT(loud, 0.0f);
  e.setMicVolume(0.0);
  const std::int64_t from = micWriteHead();
  run(500ms);
  const std::int64_t to = micWriteHead();
  EXPECT_GT(to - from, 20000);
  for (std::int64_t k = from; k < to; ++k) ASSERT_EQ(micSample(k, 0), 0.0f) << k;
  EXPECT_LT(e.displayMicPeak(), loud * 0.2f);  // the meter falls away
}

// The engine's microphone source for screen recordings: while a capture
// reads it the capture unit runs without any reader of the virtual input,
// and the blocks arrive as the device gave them (its rate, both channels,
// before the microphone volume, which the recorder applies itself).
TEST_F(AudioEngineMicrophoneTest, AScreenRecordingHoldsTheMicrophoneAndReceivesItsBlocks) {
  makeSystem();
  sim::HardwareDevice& tone = addToneMic(44100.0, 0.5f);
  AudioEngine& e = makeEngine();
  e.setSelectedInputDeviceID(tone.id());
  e.setMicVolume(0.25);
  run(500ms);
  ASSERT_FALSE(e.isCapturingMic());
  const auto source = capture::microphoneSource();
  ASSERT_TRUE(source);

  std::mutex mutex;
  std::vector<capture::AudioBuffer> buffers;
  std::size_t frames = 0;
  source->start([&](capture::AudioBuffer b) {
    std::lock_guard lock(mutex);
    frames += std::size_t(b.frameCount());
    buffers.push_back(std::move(b));
  });
  run(1s);
  EXPECT_TRUE(e.isMicHeldForScreenRecording());
  EXPECT_TRUE(e.isCapturingMic());
  EXPECT_TRUE(logged("Screen recording reads the microphone, starting capture"));
  run(1s);  // no reader of the virtual input, yet the capture stays
  EXPECT_TRUE(e.isCapturingMic());
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex);
      if (frames >= 88200) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  source->stop();
  float peak = 0;
  for (const auto& b : buffers) {
    ASSERT_EQ(b.sampleRate, 44100);
    ASSERT_EQ(b.channels, 2);
    for (int i = 0; i < b.frameCount(); ++i) {
      ASSERT_EQ(b.samples[2 * i], b.samples[2 * i + 1]);
      peak = std::max(peak, std::fabs(b.samples[2 * i]));
    }
  }
  EXPECT_GE(frames, 88200u);
  EXPECT_NEAR(peak, 0.5f, 0.01f);

  run(100ms);
  EXPECT_FALSE(e.isMicHeldForScreenRecording());
  run(500ms);  // released by the idle steps like any reader
  EXPECT_FALSE(e.isCapturingMic());
}

TEST_F(AudioEngineMicrophoneTest, AScreenRecordingDoesNotOpenASwitchedOffMicrophone) {
  AudioEngine& e = makeEngine();
  e.setMicEnabled(false);
  const auto source = capture::microphoneSource();
  ASSERT_TRUE(source);
  source->start([](capture::AudioBuffer) {});
  run(1s);
  EXPECT_TRUE(e.isMicHeldForScreenRecording());
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_FALSE(mic().isRunning());
  source->stop();
}

TEST_F(AudioEngineMicrophoneTest, NoUnitWithTheSwitchOffAccessRefusedOrTheVirtualDeviceAsInput) {
  const struct {
    const char* name;
    std::function<void(testing::MicrophoneFixture&)> before;  // before the engine exists
    std::function<void(AudioEngine&, testing::MicrophoneFixture&)> after;
    std::string logLine;
    bool permissionDenied;
  } cases[] = {
      {"switched off", nullptr, [](AudioEngine& e, auto&) { e.setMicEnabled(false); }, "", false},
      {"access denied",
       [](auto& f) { f.system->captureAuthorization().setStatus(Auth::denied); }, nullptr,
       "Mic capture: microphone permission denied; enable it in System Settings", true},
      {"access restricted",
       [](auto& f) { f.system->captureAuthorization().setStatus(Auth::restricted); }, nullptr,
       "Mic capture: microphone permission denied; enable it in System Settings", true},
      {"virtual device as input", nullptr,
       [](AudioEngine& e, auto& f) { e.setSelectedInputDeviceID(f.virtualDevice()); },
       "Mic capture: selected device is Pelorin itself, skipping to avoid loopback", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    freshMachine();
    if (tc.before) tc.before(*this);
    AudioEngine& e = makeEngine();
    if (tc.after) tc.after(e, *this);
    startRecording();
    bool everCaptured = false;
    for (int i = 0; i < 200; ++i) {
      run(5ms);
      everCaptured = everCaptured || e.isCapturingMic() || mic().isRunning();
    }
    EXPECT_FALSE(everCaptured);
    EXPECT_FALSE(e.micGatingEnabled());
    EXPECT_EQ(e.micPermissionDenied(), tc.permissionDenied);
    if (!tc.logLine.empty()) {
      EXPECT_TRUE(logged(tc.logLine));
    }
    stopRecording();
  }
}

TEST_F(AudioEngineMicrophoneTest, AnUndecidedPermissionIsAskedForAndTheAnswerArmsOrRefuses) {
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted);
    freshMachine();
    sim::CaptureAuthorization& authorization = system->captureAuthorization();
    authorization.setStatus(Auth::notDetermined);
    AudioEngine& e = makeEngine();
    EXPECT_TRUE(logged("Mic capture: requesting microphone access (prompt should appear)"));
    EXPECT_EQ(authorization.pendingRequests(), 1u);
    EXPECT_FALSE(e.micGatingEnabled());
    QSignalSpy deniedSpy(&e, &AudioEngine::micPermissionDeniedChanged);

    authorization.respond(granted);
    EXPECT_FALSE(e.micGatingEnabled());  // the answer is handled on the main queue
    queue.runPending();
    EXPECT_TRUE(logged(std::string("Mic capture: requestAccess returned granted=") + (granted ? "true" : "false")));
    EXPECT_EQ(e.micGatingEnabled(), granted);
    EXPECT_EQ(e.micPermissionDenied(), !granted);
    EXPECT_EQ(deniedSpy.count(), granted ? 0 : 1);
    if (granted) {
      startRecording();
      runUntil([&] { return e.isCapturingMic(); }, 1s);
      stopRecording();
    } else {
      EXPECT_TRUE(authorization.openedSettings().empty());
      e.requestMicrophonePermission();  // the control panel's button
      EXPECT_EQ(authorization.openedSettings(),
                std::vector<std::string>{
                    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"});
    }
  }
}

TEST_F(AudioEngineMicrophoneTest, AnAnswerAfterTheEngineIsGoneIsIgnored) {
  makeSystem();
  system->captureAuthorization().setStatus(Auth::notDetermined);
  makeEngine();
  queue.runPending();
  engine.reset();
  queue.runPending();  // what the engine's own teardown posted
  const std::size_t pending = queue.pendingCount();
  system->captureAuthorization().respond(true);
  // The answer comes as a task on the main queue; it runs against a gone
  // engine and does nothing (it would log the answer, and set up capture,
  // through a dangling engine otherwise).
  EXPECT_EQ(queue.pendingCount(), pending + 1);
  EXPECT_GE(queue.runPending(), 1u);
  EXPECT_FALSE(logged("Mic capture: requestAccess returned granted=true"));
}

TEST_F(AudioEngineMicrophoneTest, SwitchingOffWhileCapturingReleasesAndDisarmsAndOnArmsAgain) {
  AudioEngine& e = captureFromToneMic(48000.0);
  sim::HardwareDevice& toneMic = this->toneMic();
  run(200ms);
  ASSERT_GT(e.displayMicPeak(), 0.0f);

  e.setMicEnabled(false);
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_FALSE(e.micGatingEnabled());
  EXPECT_FALSE(toneMic.isRunning());
  run(500ms);
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_EQ(e.displayMicPeak(), 0.0f);

  e.setMicEnabled(true);
  EXPECT_TRUE(e.micGatingEnabled());
  runUntil([&] { return e.isCapturingMic(); }, 300ms);

  e.stop();
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_FALSE(toneMic.isRunning());
}


// Frequency of a tone from its rising zero crossings, interpolated between samples.
double estimateFrequency(const std::vector<float>& interleaved, std::size_t from, std::size_t count, double rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t k = from + 1; k < from + count; ++k) {
    const float a = interleaved[2 * (k - 1)], b = interleaved[2 * k];
    if (a < 0.0f && b >= 0.0f) {
      const double t = static_cast<double>(k - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

TEST_F(AudioEngineMicrophoneTest, AnApplicationRecordingTheVirtualInputHearsTheMicrophone) {
  makeSystem();
  sim::HardwareDevice& toneMic = addToneMic(44100.0, 0.5f, 440.0);
  AudioEngine& e = makeEngine();
  e.setSelectedInputDeviceID(toneMic.id());
  run(500ms);
  EXPECT_FALSE(toneMic.isRunning());

  auto recorder = startRecording();
  runUntil([&] { return toneMic.isRunning(); }, 1s);
  run(2s);
  stopRecording();
  runUntil([&] { return !toneMic.isRunning(); }, 500ms);

  const auto frames = recorder->frames();
  std::size_t first = 0;
  while (first < frames.size() / 2 && frames[2 * first] == 0.0f) ++first;
  ASSERT_GT(frames.size() / 2, first + 72000) << "too little sound reached the application";
  const std::size_t from = first + 12000;  // past the start of the capture
  for (std::size_t k = from; k < from + 48000; ++k) {
    ASSERT_EQ(frames[2 * k + 1], frames[2 * k]) << k;
    ASSERT_LE(std::fabs(frames[2 * k]), 0.5f + 1e-4f) << k;
  }
  // At the device's 48000 Hz the microphone's tone is still 440 Hz: without
  // the rate conversion it would play about 479 Hz.
  EXPECT_NEAR(estimateFrequency(frames, from, 48000, 48000.0), 440.0, 0.5);
  float peak = 0.0f;
  for (std::size_t k = from; k < from + 48000; ++k) peak = std::max(peak, std::fabs(frames[2 * k]));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
}

}  // namespace
}  // namespace pelorin::audio
