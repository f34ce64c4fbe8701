/*
 * Drives an input unit against simulated hardware and checks what its callback can pull from the
 * device. The fixture pairs output-only speakers with a tone microphone on a manual clock, so
 * callbacks come when a test advances time. The callback is handed no audio; it has to call render
 * on the unit, and Capture keeps the statuses and samples for the test. A unit is configured, then
 * initialised, then started. The last test leaves out the manual clock and watches callbacks
 * arrive on another thread.
 */
#include "InputUnit.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "AudioSystem.h"
#include "SimulatedPlayer.h"
#include "log/Logger.h"

namespace pelorin::sim {
namespace {

using Auth = CaptureAuthorization::AuthorizationStatus;

// Renders every block it is called for and keeps what it got.
struct Capture {
  // Must be set before the unit starts, since the callback renders through it without a null
  // check.
  InputUnit* unit = nullptr;
  std::uint32_t channels = 1;
  // This list, buses and statuses gain one entry per callback, whether or not the render
  // succeeded, so the same index refers to the same call.
  std::vector<std::uint32_t> frames;
  std::vector<std::uint32_t> buses;
  std::vector<Status> statuses;
  // Interleaved, and filled only from successful renders, so it can hold fewer frames than the
  // counts in frames add up to.
  std::vector<float> samples;
  std::thread::id thread;
  std::uint32_t askExtra = 0;  // frames asked beyond the block

  // Runs once per device period. It returns 0 even when render fails, so the failure is seen in
  // statuses and the unit keeps calling.
  static Status input(void* refCon, std::uint32_t* flags, const AudioTimeStamp* stamp, std::uint32_t bus,
                      std::uint32_t count, AudioBufferList* list) {
    auto* self = static_cast<Capture*>(refCon);
    EXPECT_EQ(list, nullptr);
    self->thread = std::this_thread::get_id();
    self->frames.push_back(count);
    self->buses.push_back(bus);
    // Sized for the extra frames too, so an oversized request is turned down for its count and not
    // for a short buffer.
    std::vector<float> block(std::size_t{count + self->askExtra} * self->channels);
    AudioBufferList data;
    data.numberBuffers = 1;
    data.buffers[0] = {self->channels, static_cast<std::uint32_t>(block.size() * 4), block.data()};
    const Status s = self->unit->render(flags, stamp, bus, count + self->askExtra, &data);
    self->statuses.push_back(s);
    if (s == status::kOk) {
      // Render must leave the byte size matching what was asked: 512 mono frames give 512 * 4 * 1
      // = 2048 bytes.
      EXPECT_EQ(data.buffers[0].dataByteSize, (count + self->askExtra) * 4 * self->channels);
      self->samples.insert(self->samples.end(), block.begin(), block.end());
    }
    return 0;
  }
};

class InputUnitTest : public ::testing::Test {
 protected:
  InputUnitTest() : system(options(clock)) {}

  static AudioSystem::Options options(AudioClock& clock) {
    AudioSystem::Options o;
    HardwareDeviceConfig speakers;
    speakers.name = "Speakers";
    speakers.uid = "spk";
    speakers.outputChannels = 2;
    HardwareDeviceConfig mic;
    mic.name = "Mic";
    mic.uid = "mic";
    mic.inputChannels = 1;
    mic.source = {HardwareDeviceConfig::Source::Kind::Tone, 440.0, 0.5f, {}};
    o.hardware.devices = {speakers, mic};
    o.clock = &clock;
    return o;
  }

  HardwareDevice& mic() { return *system.hardwareDeviceByUID("mic"); }

  // Returns an initialised but not started unit on the microphone. The capture is registered by
  // address, so it has to outlive the unit; the tests declare it first for that reason. The checks
  // are EXPECT because ASSERT returns void and cannot be used in a function that returns a value.
  std::unique_ptr<InputUnit> configuredUnit(Capture& capture, double rate, std::uint32_t channels = 1) {
    auto unit = std::move(*system.newInputUnit(component::kHALOutput));
    capture.unit = unit.get();
    capture.channels = channels;
    // Element 1 is the input side and element 0 the output side. Both switches have to be set
    // before initialize, which refuses a unit without input or with output still on, and the input
    // switch is locked afterwards.
    EXPECT_EQ(unit->setEnableIO(scope::kInput, 1, true), status::kOk);
    EXPECT_EQ(unit->setEnableIO(scope::kOutput, 0, false), status::kOk);
    EXPECT_EQ(unit->setCurrentDevice(mic().id()), status::kOk);
    // The output scope of element 1 is the client's side of the input: the format in which render
    // hands over the samples, which may differ from the device's rate and channel count.
    EXPECT_EQ(unit->setStreamFormat(scope::kOutput, 1, StreamFormat::interleavedFloat(rate, channels)), status::kOk);
    EXPECT_EQ(unit->setInputCallback(scope::kGlobal, 0, {&Capture::input, &capture}), status::kOk);
    EXPECT_EQ(unit->initialize(), status::kOk);
    return unit;
  }

  // Declared before system because the options carry its address: it is built first and destroyed
  // last.
  ManualAudioClock clock{0};
  AudioSystem system;
};

TEST_F(InputUnitTest, DeliversTheDevicesToneOncePerPeriodOnTheInputBus) {
  Capture capture;
  auto unit = configuredUnit(capture, 48000);
  ASSERT_EQ(unit->start(), status::kOk);
  EXPECT_TRUE(mic().isRunning());
  clock.advance(kHostTicksPerSecond);
  // 48000 / 512 is 93.75, and the unfinished period brings no callback, so 93 remain.
  ASSERT_EQ(capture.frames.size(), 93u);  // 1 s / (512 / 48000 s)
  for (std::size_t k = 0; k < capture.frames.size(); ++k) {
    EXPECT_EQ(capture.frames[k], 512u);
    EXPECT_EQ(capture.buses[k], 1u);
    EXPECT_EQ(capture.statuses[k], status::kOk);
  }
  ASSERT_EQ(capture.samples.size(), 93u * 512);
  // Exact equality with a running index across the blocks shows that no frame is lost, repeated or
  // restarted at a period boundary.
  for (std::size_t i = 0; i < capture.samples.size(); ++i)
    ASSERT_EQ(capture.samples[i], SimulatedPlayer::toneSample(440.0, 0.5f, 48000.0, i)) << i;
  unit->stop();
  EXPECT_FALSE(mic().isRunning());
  clock.advance(kHostTicksPerSecond);
  EXPECT_EQ(capture.frames.size(), 93u);
}

TEST_F(InputUnitTest, AtAnotherClientRateDeliversThatRatesFramesInEveryClientChannel) {
  Capture capture;
  auto unit = configuredUnit(capture, 44100, 2);
  ASSERT_EQ(unit->start(), status::kOk);
  clock.advance(10 * kHostTicksPerSecond);
  std::uint64_t total = 0;
  for (auto f : capture.frames) total += f;
  ASSERT_EQ(capture.frames.size(), 937u);  // 10 s of 512-frame periods at 48000 Hz
  // One period is 512 * 44100 / 48000 = 470.4 client frames, so the count must vary between
  // callbacks. Over 937 periods that makes 440764.8, and the total may be off by one frame at the
  // most, which rules out accumulated rounding.
  EXPECT_NEAR(static_cast<double>(total), 937 * 512 * 44100.0 / 48000.0, 1.0);
  ASSERT_EQ(capture.samples.size(), 2 * total);
  for (std::size_t i = 0; i < total; ++i) {
    // The expected tone is computed at 44100 Hz and compared exactly, which a tone resampled from
    // 48000 Hz would not satisfy. The mono device signal appears in both client channels.
    ASSERT_EQ(capture.samples[2 * i], SimulatedPlayer::toneSample(440.0, 0.5f, 44100.0, i)) << i;
    ASSERT_EQ(capture.samples[2 * i + 1], capture.samples[2 * i]) << i;
  }
}

TEST_F(InputUnitTest, RenderFailsWithoutAuthorisationForTooManyFramesAndOutsideTheCallback) {
  Capture capture;
  auto unit = configuredUnit(capture, 48000);
  ASSERT_EQ(unit->start(), status::kOk);
  capture.askExtra = 1;
  // A ninetieth of a second is about 533 frames, just over one 512-frame period. The five such
  // steps in this test reach about 2667 frames, or five whole periods, so each step brings one
  // callback.
  clock.advance(kHostTicksPerSecond / 90);
  ASSERT_EQ(capture.statuses.size(), 1u);
  EXPECT_EQ(capture.statuses[0], InputUnit::kTooManyFramesToProcess);

  capture.askExtra = 0;
  // The status is changed while the unit runs: render checks it at the time of the call, and the
  // callbacks go on, so restoring it below works without a restart.
  for (Auth denied : {Auth::denied, Auth::restricted, Auth::notDetermined}) {
    system.captureAuthorization().setStatus(denied);
    clock.advance(kHostTicksPerSecond / 90);
    EXPECT_EQ(capture.statuses.back(), InputUnit::kUnauthorized);
  }
  system.captureAuthorization().setStatus(Auth::authorized);
  clock.advance(kHostTicksPerSecond / 90);
  EXPECT_EQ(capture.statuses.back(), status::kOk);

  float buffer[512];
  AudioBufferList data;
  data.numberBuffers = 1;
  data.buffers[0] = {1, sizeof buffer, buffer};
  // The unit is still running and authorised and the buffer is large enough, so the refusal comes
  // from calling outside the input callback.
  EXPECT_EQ(unit->render(nullptr, nullptr, 1, 512, &data), InputUnit::kCannotDoInCurrentContext);
}

// Walks one unit through its states, so the order of the steps matters: each refusal is checked
// while its cause is present, then the cause is removed before the next step.
TEST_F(InputUnitTest, RefusesWhatTheDeviceOrTheStateDoesNotAllow) {
  auto unit = std::move(*system.newInputUnit(component::kHALOutput));
  const AudioObjectID speakers = system.hardwareDeviceByUID("spk")->id();
  EXPECT_EQ(unit->setCurrentDevice(speakers), status::kBadDevice);  // output only
  EXPECT_EQ(unit->setCurrentDevice(12345), status::kBadDevice);
  // Input exists only on element 1 and output only on element 0; the crossed pairs are refused
  // whether switching on or off.
  EXPECT_EQ(unit->setEnableIO(scope::kInput, 0, true), InputUnit::kInvalidElement);
  EXPECT_EQ(unit->setEnableIO(scope::kOutput, 1, false), InputUnit::kInvalidElement);
  EXPECT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(48000, 1)),
            status::kInvalidProperty);
  EXPECT_EQ(unit->setStreamFormat(scope::kOutput, 1, StreamFormat::interleavedFloat(1000, 1)),
            status::kFormatNotSupported);
  EXPECT_EQ(unit->setInputCallback(scope::kInput, 1, {}), status::kInvalidProperty);
  ASSERT_EQ(unit->setCurrentDevice(mic().id()), status::kOk);
  EXPECT_EQ(unit->start(), status::kUninitialized);

  // Input must be on and output off: the device has nothing to play to.
  EXPECT_EQ(unit->initialize(), status::kNoConnection);
  ASSERT_EQ(unit->setEnableIO(scope::kInput, 1, true), status::kOk);
  // Input is on now, but output is on until it is switched off, so initialize still refuses.
  EXPECT_EQ(unit->initialize(), status::kNoConnection);
  ASSERT_EQ(unit->setEnableIO(scope::kOutput, 0, false), status::kOk);
  mic().setAlive(false);
  EXPECT_EQ(unit->initialize(), status::kBadDevice);
  mic().setAlive(true);
  ASSERT_EQ(unit->initialize(), status::kOk);
  EXPECT_EQ(unit->setEnableIO(scope::kInput, 1, false), InputUnit::kCannotDoInCurrentContext);
  mic().setHoggedByOtherProcess(true);
  // Another process holding the device stops start but does not undo initialize: once released,
  // the same unit starts without being initialised again.
  EXPECT_EQ(unit->start(), status::kDeviceUnavailable);
  mic().setHoggedByOtherProcess(false);
  ASSERT_EQ(unit->start(), status::kOk);
  EXPECT_EQ(unit->setCurrentDevice(mic().id()), InputUnit::kCannotDoInCurrentContext);

  system.removeComponent(component::kHALOutput);
  // Removing the component makes the creation of new units fail with an error instead of returning
  // one.
  EXPECT_EQ(system.newInputUnit(component::kHALOutput).error(), status::kUnsupportedOperation);
}

TEST_F(InputUnitTest, AnUnpluggedDeviceDeliversNothing) {
  Capture capture;
  auto unit = configuredUnit(capture, 48000);
  ASSERT_EQ(unit->start(), status::kOk);
  clock.advance(kHostTicksPerSecond / 10);
  const auto calls = capture.frames.size();
  mic().setAlive(false);
  clock.advance(kHostTicksPerSecond);
  // The unit was never stopped, so the missing callbacks, about 93 for that second, are due to the
  // dead device alone.
  EXPECT_EQ(capture.frames.size(), calls);
}

TEST_F(InputUnitTest, AWavSourcePlaysOnceThenSilenceAndAnUnreadableOneIsSilence) {
  // The process id keeps test processes that share the temporary folder from overwriting each
  // other's file.
  const auto path = std::filesystem::path(::testing::TempDir()) / ("input-unit-" + std::to_string(::getpid()) + ".wav");
  {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> ramp(1000);
    // The ramp runs from 0.001 to 1.0 and never touches zero, so a file sample cannot be mistaken
    // for the silence that follows.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1) / 1000.0f;
    sf_writef_float(file, ramp.data(), static_cast<sf_count_t>(ramp.size()));
    sf_close(file);
  }
  HardwareDeviceConfig wavMic;
  wavMic.name = "Wav Mic";
  wavMic.uid = "wavmic";
  wavMic.inputChannels = 1;
  wavMic.source = {HardwareDeviceConfig::Source::Kind::WavFile, 0, 0, path};
  HardwareDevice& device = system.addHardwareDevice(wavMic);

  Capture capture;
  auto unit = std::move(*system.newInputUnit(component::kHALOutput));
  capture.unit = unit.get();
  unit->setEnableIO(scope::kInput, 1, true);
  unit->setEnableIO(scope::kOutput, 0, false);
  ASSERT_EQ(unit->setCurrentDevice(device.id()), status::kOk);
  unit->setInputCallback(scope::kGlobal, 0, {&Capture::input, &capture});
  ASSERT_EQ(unit->initialize(), status::kOk);
  ASSERT_EQ(unit->start(), status::kOk);
  clock.advance(kHostTicksPerSecond / 10);
  // A tenth of a second holds nine whole periods, 4608 frames, well past the 1000 in the file, so
  // the change to silence falls inside the captured range.
  ASSERT_GT(capture.samples.size(), 2000u);
  for (std::size_t i = 0; i < capture.samples.size(); ++i)
    ASSERT_FLOAT_EQ(capture.samples[i], i < 1000 ? static_cast<float>(i + 1) / 1000.0f : 0.0f) << i;
  unit->stop();

  // The file may go only after the first run is checked. The second start then fails to read it,
  // yet still succeeds and delivers zeros, with one error logged.
  std::filesystem::remove(path);
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  capture.samples.clear();
  ASSERT_EQ(unit->start(), status::kOk);  // the source is taken afresh at each start
  clock.advance(kHostTicksPerSecond / 10);
  log::setSink(nullptr);
  ASSERT_FALSE(capture.samples.empty());
  for (float s : capture.samples) ASSERT_EQ(s, 0.0f);
  ASSERT_EQ(logs->records().size(), 1u);
  EXPECT_EQ(logs->records()[0].level, log::Level::Error);
  EXPECT_NE(logs->records()[0].message.find("Input source of Wav Mic plays silence"), std::string::npos);
}

TEST(InputUnitRealClock, CallsBackOnItsOwnThreadUntilStopReturns) {
  AudioSystem::Options o;
  HardwareDeviceConfig mic;
  mic.name = "Mic";
  mic.uid = "mic";
  mic.inputChannels = 1;
  mic.bufferFrameSize = 64;  // 1.3 ms periods
  mic.source = {HardwareDeviceConfig::Source::Kind::Tone, 440.0, 0.5f, {}};
  o.hardware.devices = {mic};
  AudioSystem system(o);

  // The counters are atomic because the callback runs on the unit's thread while the test reads
  // them from its own.
  struct Counter {
    InputUnit* unit = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
    static Status input(void* refCon, std::uint32_t* flags, const AudioTimeStamp* stamp, std::uint32_t bus,
                        std::uint32_t count, AudioBufferList*) {
      auto* self = static_cast<Counter*>(refCon);
      float block[64];
      AudioBufferList data;
      data.numberBuffers = 1;
      data.buffers[0] = {1, sizeof block, block};
      // The count is tested first, so render is never asked for more frames than the 64 the stack
      // block holds.
      if (count > 64 || self->unit->render(flags, stamp, bus, count, &data) != status::kOk) self->failures.fetch_add(1);
      self->calls.fetch_add(1);
      return 0;
    }
  } counter;
  auto unit = std::move(*system.newInputUnit(component::kHALOutput));
  counter.unit = unit.get();
  unit->setEnableIO(scope::kInput, 1, true);
  unit->setEnableIO(scope::kOutput, 0, false);
  unit->setInputCallback(scope::kGlobal, 0, {&Counter::input, &counter});
  ASSERT_EQ(unit->initialize(), status::kOk);  // the default input device
  ASSERT_EQ(unit->start(), status::kOk);
  while (counter.calls.load() < 5) std::this_thread::yield();
  system.captureAuthorization().setStatus(Auth::denied);  // read on the unit's thread
  unit->stop();
  const int calls = counter.calls.load();
  // 20 ms spans about 15 periods of 64 frames, so a thread that outlived stop would have raised
  // the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // would see a late callback
  EXPECT_EQ(counter.calls.load(), calls);
}

}  // namespace
}  // namespace pelorin::sim
