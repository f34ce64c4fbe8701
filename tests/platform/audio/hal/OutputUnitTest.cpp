/*
 * Drives an output unit through its client calls and checks which blocks its callback is asked
 * for, when, and what reaches the speakers. The fixture's tests move a manual clock by hand:
 * advancing it makes the due callbacks happen, so counts and stamps are exact. The callback writes
 * a rising ramp, the unit passes it to the device, and a memory sink keeps it for comparison. Two
 * further tests use the real clock and real threads to check what stop() does while a callback is
 * running. A unit is initialized before it is started, and the callback's refCon has to outlive
 * it.
 */
#include "OutputUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "AudioSystem.h"
#include "MemorySink.h"
#include "PropertyAccess.h"
#include "log/Logger.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::sim {
namespace {

// The expected stamps below multiply by 1e9, so they match only while a second is 1e9 host ticks,
// one per nanosecond.
constexpr HostTime kSecond = kHostTicksPerSecond;

// Records every callback and writes a ramp so the sink's frames can be checked.
struct Recorder {
  std::vector<std::uint32_t> frames;
  std::vector<AudioTimeStamp> stamps;
  std::thread::id thread;
  // Value of the next frame. It is not reset between callbacks, so a gap or a repeat in the sink
  // shows as a break in the ramp.
  float next = 0;

  static Status render(void* refCon, std::uint32_t*, const AudioTimeStamp* stamp, std::uint32_t,
                       std::uint32_t count, AudioBufferList* list) {
    auto* self = static_cast<Recorder*>(refCon);
    self->frames.push_back(count);
    self->stamps.push_back(*stamp);
    self->thread = std::this_thread::get_id();
    // The client format is interleaved stereo, so one buffer carries both channels: frame i sits
    // at 2 * i and 2 * i + 1.
    auto* out = static_cast<float*>(list->buffers[0].data);
    for (std::uint32_t i = 0; i < count; ++i) out[2 * i] = out[2 * i + 1] = self->next++;
    return 0;
  }
  // Hands out a raw pointer to this recorder, so it must outlive the unit; the tests declare it
  // first, and the unit is destroyed before it.
  OutputUnit::RenderCallback callback() { return {&Recorder::render, this}; }
};

class OutputUnitTest : public ::testing::Test {
 protected:
  OutputUnitTest() : system(options(clock)) {}

  static AudioSystem::Options options(AudioClock& clock) {
    AudioSystem::Options o;
    HardwareDeviceConfig speakers;
    speakers.name = "Speakers";
    speakers.uid = "spk";
    speakers.outputChannels = 2;
    speakers.sink.kind = HardwareDeviceConfig::Sink::Kind::Memory;
    // Room for 960000 frames, 20 s at 48000 Hz; the tests that read the sink back stay well below
    // that.
    speakers.sink.memoryFrames = 48000 * 20;
    HardwareDeviceConfig mic;
    mic.name = "Mic";
    mic.uid = "mic";
    mic.inputChannels = 1;
    o.hardware.devices = {speakers, mic};
    o.clock = &clock;
    return o;
  }

  HardwareDevice& speakers() { return *system.hardwareDeviceByUID("spk"); }
  MemorySink& sink() { return static_cast<MemorySink&>(*speakers().sink()); }

  // Device, format and callback are set before start(), since a running unit refuses a new device
  // or callback. The checks are EXPECT because the ASSERT macros return without a value and do not
  // compile in a function that returns one.
  std::unique_ptr<OutputUnit> startedUnit(Recorder& recorder) {
    auto unit = system.newOutputUnit(component::kHALOutput);
    EXPECT_TRUE(unit);
    EXPECT_EQ((*unit)->setCurrentDevice(speakers().id()), status::kOk);
    EXPECT_EQ((*unit)->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(48000, 2)), status::kOk);
    EXPECT_EQ((*unit)->setRenderCallback(scope::kInput, 0, recorder.callback()), status::kOk);
    EXPECT_EQ((*unit)->initialize(), status::kOk);
    EXPECT_EQ((*unit)->start(), status::kOk);
    return std::move(*unit);
  }

  // Declared before system, whose options take its address in the constructor; being destroyed in
  // reverse order, the clock also outlasts the system.
  ManualAudioClock clock{0};
  AudioSystem system;
};

TEST_F(OutputUnitTest, CallsBackOncePerDevicePeriodAndFeedsTheSink) {
  Recorder recorder;
  auto unit = startedUnit(recorder);
  clock.advance(kSecond);
  // 48000 / 512 is 93.75, so 93 whole periods fit and the unfinished one brings no callback.
  ASSERT_EQ(recorder.frames.size(), 93u);  // 1 s / (512 / 48000 s)
  for (std::size_t k = 0; k < recorder.frames.size(); ++k) {
    EXPECT_EQ(recorder.frames[k], 512u);
    // Block k starts at device frame 512 * k but is asked for at the end of that period: block 0
    // has sample time 0 and host time 10666667, block 1 has 512 and 21333333.
    EXPECT_EQ(recorder.stamps[k].sampleTime, 512.0 * k);
    EXPECT_EQ(recorder.stamps[k].hostTime, static_cast<HostTime>(std::llround((k + 1) * 512 * 1e9 / 48000)));
  }
  const auto samples = sink().samples();
  ASSERT_EQ(samples.size(), 2u * 93 * 512);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) ASSERT_EQ(samples[2 * i], static_cast<float>(i));
  EXPECT_EQ(sink().sampleRate(), 48000.0);
}

TEST_F(OutputUnitTest, FollowsTheClientRateAndTheDeviceClockError) {
  // The device period becomes 441 / 44100 s, exactly 10 ms, while the client format stays at 48000
  // Hz. That makes 480 client frames a period on average; only their sum is checked, so callbacks
  // may differ in size.
  ASSERT_EQ(speakers().setNominalSampleRate(44100.0), status::kOk);
  ASSERT_EQ(speakers().setBufferFrameSize(441), status::kOk);
  Recorder recorder;
  auto unit = startedUnit(recorder);
  clock.advance(10 * kSecond);
  EXPECT_EQ(recorder.frames.size(), 1000u);
  std::uint64_t total = 0;
  for (auto f : recorder.frames) total += f;
  EXPECT_EQ(total, 480000u);  // 48000 client frames a second

  unit->stop();
  // 1000 ppm turns 100 periods a second into 100.1, hence 10010 callbacks in 100 s.
  speakers().setClockErrorPpm(1000.0);  // device clock 0.1 % fast
  recorder.frames.clear();
  ASSERT_EQ(unit->start(), status::kOk);
  clock.advance(100 * kSecond);
  EXPECT_EQ(recorder.frames.size(), 10010u);  // 10000 at the nominal rate
}

// The device's clock runs on while the machine holds the unit's thread
// back: on waking, the unit renders the block that is due now, stamped with
// the device's sample time of now, instead of every missed block back to
// back; the periods that passed are counted.
TEST_F(OutputUnitTest, AThreadWokenLateRendersTheBlockForNowNotTheMissedOnes) {
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  Recorder recorder;
  auto unit = startedUnit(recorder);
  // A period is 10666666.67 ticks, no whole number. dueAt rounds once from the product, so the
  // boundaries do not drift as k grows.
  const double period = 512 * 1e9 / 48000;
  auto dueAt = [&](int k) { return static_cast<HostTime>(std::llround(k * period)); };
  clock.advanceTo(dueAt(9));
  ASSERT_EQ(recorder.frames.size(), 9u);
  EXPECT_EQ(unit->missedPeriods(), 0u);

  // The block due at the 10th period boundary wakes 100 ms late (9.4 periods).
  const HostTime wake = dueAt(10) + 100 * kSecond / 1000;
  // dueAt(10) is 106666667 and the wake 206666667, which is 19.375 periods from the start.
  // Boundary 19 is the last one passed, so its block is rendered, with sample time 18 * 512 =
  // 9216; the blocks due at 10 to 18 are the nine missed.
  clock.holdBack("output unit", wake);
  clock.advanceTo(wake);
  ASSERT_EQ(recorder.frames.size(), 10u) << "one block on waking, not the missed ones back to back";
  EXPECT_EQ(recorder.stamps.back().sampleTime, 18.0 * 512);  // the block due at period 19
  EXPECT_EQ(recorder.stamps.back().hostTime, wake);
  EXPECT_EQ(unit->missedPeriods(), 9u);
  log::drainRealtime();
  EXPECT_EQ(logs->messages(),
            std::vector<std::string>{"output unit woke 100.0 ms late: its device played 9 periods without it"});

  // Back on the device's grid from there.
  clock.advanceTo(dueAt(21));
  // Boundaries 20 and 21 add one callback each. Index 10 is the first after the late wake and
  // falls on the exact boundary, not one period after the wake.
  ASSERT_EQ(recorder.frames.size(), 12u);
  EXPECT_EQ(recorder.stamps[10].sampleTime, 19.0 * 512);
  EXPECT_EQ(recorder.stamps[10].hostTime, dueAt(20));
  EXPECT_EQ(recorder.stamps[11].hostTime, dueAt(21));

  // A wake late by less than a period loses nothing.
  clock.holdBack("output unit", dueAt(22) + static_cast<HostTime>(period * 0.9));
  // The thread wakes at period 22.9, before boundary 23, so the block due at 22 is still the
  // current one. Those due at 23 and 24 follow on time, which makes three callbacks.
  clock.advanceTo(dueAt(24));
  ASSERT_EQ(recorder.frames.size(), 15u);
  EXPECT_EQ(recorder.stamps[12].sampleTime, 21.0 * 512);
  EXPECT_EQ(recorder.stamps[14].sampleTime, 23.0 * 512);
  EXPECT_EQ(unit->missedPeriods(), 9u);

  // One and a half periods late: the one period that passed is skipped.
  clock.holdBack("output unit", dueAt(25) + static_cast<HostTime>(period * 1.5));
  // The wake comes at period 26.5: the block due at 25 is given up, 26 is rendered late, and 27
  // and 28 follow. 1.5 periods of 10.67 ms are the 16.0 ms in the log.
  clock.advanceTo(dueAt(28));
  ASSERT_EQ(recorder.frames.size(), 18u);
  EXPECT_EQ(recorder.stamps[15].sampleTime, 25.0 * 512);  // the block due at period 26
  EXPECT_EQ(recorder.stamps[16].sampleTime, 26.0 * 512);
  EXPECT_EQ(unit->missedPeriods(), 10u);

  // The speakers got exactly what was rendered: no filler, nothing twice.
  const auto samples = sink().samples();
  ASSERT_EQ(samples.size(), 2u * 18 * 512);
  // The ramp advances per rendered frame, so unbroken values from 0 to 9215 show that the ten
  // skipped periods left no silence in the sink.
  for (std::size_t i = 0; i < samples.size() / 2; ++i) ASSERT_EQ(samples[2 * i], static_cast<float>(i));
  log::drainRealtime();
  EXPECT_EQ(logs->messages(),
            (std::vector<std::string>{"output unit woke 100.0 ms late: its device played 9 periods without it",
                                      "output unit woke 16.0 ms late: its device played 1 periods without it"}));
  log::setSink(nullptr);
}

TEST_F(OutputUnitTest, RefusesWhatTheDeviceOrTheStateDoesNotAllow) {
  auto unit = std::move(*system.newOutputUnit(component::kHALOutput));
  const AudioObjectID mic = system.hardwareDeviceByUID("mic")->id();
  EXPECT_EQ(unit->start(), status::kUninitialized);
  EXPECT_EQ(unit->setCurrentDevice(mic), status::kBadDevice);
  EXPECT_EQ(unit->setCurrentDevice(12345), status::kBadDevice);
  // Apart from the flag this is the format startedUnit() sets, so the flag alone is the reason for
  // the refusal.
  StreamFormat planar = StreamFormat::interleavedFloat(48000, 2);
  planar.formatFlags |= StreamFormat::kFlagNonInterleaved;
  EXPECT_EQ(unit->setStreamFormat(scope::kInput, 0, planar), status::kFormatNotSupported);
  EXPECT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(0, 2)), status::kFormatNotSupported);
  EXPECT_EQ(unit->setStreamFormat(scope::kOutput, 0, StreamFormat::interleavedFloat(48000, 2)),
            status::kInvalidProperty);

  // None of the formats above was accepted and no callback is set, so this also shows that the
  // unit initializes and starts without either.
  ASSERT_EQ(unit->setCurrentDevice(speakers().id()), status::kOk);
  speakers().setAlive(false);
  EXPECT_EQ(unit->initialize(), status::kBadDevice);
  speakers().setAlive(true);
  ASSERT_EQ(unit->initialize(), status::kOk);
  speakers().setHoggedByOtherProcess(true);
  // The failed start leaves the unit initialized: once the other process lets go, start() succeeds
  // without another initialize().
  EXPECT_EQ(unit->start(), status::kDeviceUnavailable);
  speakers().setHoggedByOtherProcess(false);
  ASSERT_EQ(unit->start(), status::kOk);
  // Even the device already in use is refused, so it is the running state that counts here, not
  // the device.
  EXPECT_EQ(unit->setCurrentDevice(speakers().id()), OutputUnit::kCannotDoInCurrentContext);
  EXPECT_EQ(unit->setRenderCallback(scope::kInput, 0, {}), OutputUnit::kCannotDoInCurrentContext);

  std::uint32_t frames = 0;
  EXPECT_EQ(unit->getBufferFrameSize(scope::kGlobal, 0, frames), status::kOk);
  EXPECT_EQ(frames, 512u);

  system.removeComponent(component::kHALOutput);
  EXPECT_EQ(system.newOutputUnit(component::kHALOutput).error(), status::kUnsupportedOperation);
}

TEST_F(OutputUnitTest, RunningStateVolumeMuteAndUnpluggingActOnTheDevice) {
  ManualMainQueue queue;
  std::vector<PropertyAddress> changes;
  auto listener = std::make_shared<AudioObjectTable::Listener>(
      [&](AudioObjectID, const std::vector<PropertyAddress>& a) { changes.insert(changes.end(), a.begin(), a.end()); });
  system.addPropertyListener(speakers().id(), {selector::kDeviceIsRunning, scope::kGlobal, 0}, queue, listener);

  Recorder recorder;
  auto unit = startedUnit(recorder);
  EXPECT_EQ(getProperty<std::uint32_t>(system, speakers().id(), {selector::kDeviceIsRunning, scope::kGlobal, 0}), 1u);
  speakers().setVolume(0.5f);
  // A ninetieth of a second is 11.11 ms, just over the 10.67 ms period. Two such steps make 22.22
  // ms, past the second boundary but short of the third at 32 ms, so each step brings one block.
  clock.advance(kSecond / 90);  // one period
  ASSERT_EQ(sink().frameCount(), 512u);
  EXPECT_EQ(sink().samples()[2 * 10], 5.0f);  // frame 10 at half volume
  speakers().setMuted(true);
  clock.advance(kSecond / 90);
  // Without the mute this would be frame 1023 at half volume, 511.5.
  EXPECT_EQ(sink().samples().back(), 0.0f);

  speakers().setAlive(false);
  const auto calls = recorder.frames.size();
  clock.advance(kSecond);
  EXPECT_EQ(recorder.frames.size(), calls);

  unit->stop();
  EXPECT_FALSE(unit->isRunning());
  queue.runPending();
  EXPECT_EQ(changes.size(), 2u);  // started, stopped
}

// Speakers with 1.3 ms periods on the real audio clock.
AudioSystem::Options fastSpeakers() {
  AudioSystem::Options o;
  HardwareDeviceConfig speakers;
  speakers.name = "Speakers";
  speakers.uid = "spk";
  speakers.outputChannels = 2;
  speakers.bufferFrameSize = 64;
  o.hardware.devices = {speakers};
  return o;
}

TEST(OutputUnitRealClock, StopReturnsOnlyAfterTheCallbackInProgressAndNoCallbackFollows) {
  AudioSystem system(fastSpeakers());

  struct Slow {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::thread::id thread;
    static Status render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t, std::uint32_t,
                         AudioBufferList*) {
      auto* self = static_cast<Slow*>(refCon);
      self->inside = true;
      self->thread = std::this_thread::get_id();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a long block
      self->calls.fetch_add(1);
      self->inside = false;
      return 0;
    }
  } slow;
  auto unit = std::move(*system.newOutputUnit(component::kHALOutput));
  unit->setRenderCallback(scope::kInput, 0, {&Slow::render, &slow});
  ASSERT_EQ(unit->initialize(), status::kOk);
  ASSERT_EQ(unit->start(), status::kOk);
  while (slow.calls.load() < 2 || !slow.inside.load()) std::this_thread::yield();
  // The loop above ends while a callback is seen inside its 5 ms sleep, so stop() normally has one
  // to wait for.
  unit->stop();
  EXPECT_FALSE(slow.inside.load());
  const int calls = slow.calls.load();
  // The thread id is not atomic, so it is read after stop() has returned, when no callback is
  // writing it.
  EXPECT_NE(slow.thread, std::this_thread::get_id());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a window in which no callback may run
  EXPECT_EQ(slow.calls.load(), calls);
}

// A callback that does not return: stop() gives up on it after its wait,
// lets the thread go and keeps the unit stopped for good; the block may
// still come back, and then nothing more runs.
TEST(OutputUnitRealClock, StopLetsGoOfACallbackThatDoesNotReturn) {
  AudioSystem system(fastSpeakers());

  struct Stuck {
    std::atomic<int> calls{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    static Status render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t, std::uint32_t,
                         AudioBufferList*) {
      auto* self = static_cast<Stuck*>(refCon);
      // Counted on entry, so a block that is being held is already in the number compared at the
      // end.
      self->calls.fetch_add(1);
      self->inside = true;
      while (self->hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      self->inside = false;
      return 0;
    }
  } stuck;
  auto unit = std::move(*system.newOutputUnit(component::kHALOutput));
  unit->setRenderCallback(scope::kInput, 0, {&Stuck::render, &stuck});
  ASSERT_EQ(unit->initialize(), status::kOk);
  ASSERT_EQ(unit->start(), status::kOk);
  while (stuck.calls.load() < 2) std::this_thread::yield();
  stuck.hold = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!stuck.inside.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(stuck.inside.load());

  // A stopper that waited for good would never come back: it runs on a
  // thread of its own, and the hold ends if it has not returned in 30 s.
  std::atomic<bool> stopped{false};
  // Needs no atomic: it is read after join(), which orders the stopper's write before the read.
  Status answer = status::kOk;
  std::thread stopper([&] {
    answer = unit->stop();
    stopped = true;
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!stopped.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool stopReturned = stopped.load();
  // Releases the callback so that a stop() still waiting for it can return; otherwise join() would
  // hang instead of the test failing.
  if (!stopReturned) stuck.hold = false;
  stopper.join();
  ASSERT_TRUE(stopReturned) << "stop() waited for the callback that never returns";
  EXPECT_EQ(answer, HalUnit::kBlockDidNotReturn);
  EXPECT_TRUE(stuck.inside.load());
  EXPECT_TRUE(unit->blockLetGo());
  EXPECT_FALSE(unit->blockReturned());
  EXPECT_FALSE(unit->isRunning());
  // The count is static, shared by the whole process, so the test relies on no other thread being
  // let go at this time.
  EXPECT_EQ(RealAudioClock::threadsLetGo(), 1u);
  // Stopped for good: nothing may change what the block still uses.
  EXPECT_EQ(unit->stop(), HalUnit::kBlockDidNotReturn);
  EXPECT_EQ(unit->start(), HalUnit::kBlockDidNotReturn);
  EXPECT_EQ(unit->initialize(), HalUnit::kBlockDidNotReturn);
  // The setters answer as on a running unit, while the calls that stop, start or initialize report
  // the block that did not return.
  EXPECT_EQ(unit->setRenderCallback(scope::kInput, 0, {&Stuck::render, &stuck}), HalUnit::kCannotDoInCurrentContext);
  EXPECT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(44100, 2)),
            HalUnit::kCannotDoInCurrentContext);

  // The block comes back at last: the thread ends and runs no other.
  const int calls = stuck.calls.load();
  stuck.hold = false;
  const auto back = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!unit->blockReturned() && std::chrono::steady_clock::now() < back) std::this_thread::yield();
  EXPECT_TRUE(unit->blockReturned());
  while (RealAudioClock::threadsLetGo() > 0 && std::chrono::steady_clock::now() < back) std::this_thread::yield();
  EXPECT_EQ(RealAudioClock::threadsLetGo(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a window in which no callback may run
  EXPECT_EQ(stuck.calls.load(), calls);
}

}  // namespace
}  // namespace pelorin::sim
