// Units on the server's devices: an output unit plays to its device and to
// no other, an input unit hears its source, and a unit whose device is
// removed falls silent instead of being moved elsewhere (least of all to
// the virtual device, which plays into Pelorin itself).
#include <new>

#include "support/ServerSystem.h"

namespace {

// Allocations made on a thread once it has set countAllocations.
thread_local bool countAllocations = false;
std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  if (countAllocations) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pelorin::sim::pw {
namespace {

class ServerStreams : public ServerSystem {};

using testing::runTool;

constexpr double kSettle = 0.5;  // seconds the graph may take to link


double level(const std::vector<float>& heard, double frequency) { return steadyLevel(heard, frequency); }

TEST_F(ServerStreams, AnOutputUnitPlaysOnItsDeviceOnly) {
  Tone tone;
  auto unit = startTone(device("speakers_usb"), tone);
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
  EXPECT_NEAR(level(testing::listen("speakers_usb", 1.5, scratch.path()), 1000), 0.25, 0.005);
  EXPECT_LT(level(testing::listen("speakers_builtin", 1.5, scratch.path()), 1000), 1e-4);
  EXPECT_GT(tone.frames, 48000u);
  ASSERT_EQ(unit->stop(), status::kOk);
  const auto frames = tone.frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(tone.frames, frames) << "no block after stop";
}

// The render callback marks the server's data thread: from its first call
// on, every allocation there counts, ours and the library's alike.
struct MarkingTone : Tone {
  static Status render(void* refCon, std::uint32_t* flags, const AudioTimeStamp* stamp, std::uint32_t bus,
                       std::uint32_t count, AudioBufferList* list) {
    countAllocations = true;
    return Tone::render(refCon, flags, stamp, bus, count, list);
  }
};

TEST_F(ServerStreams, TheDataThreadAllocatesNothingWhileAUnitPlays) {
  MarkingTone tone;
  auto unit = std::move(*system->newOutputUnit(component::kHALOutput));
  ASSERT_EQ(unit->setCurrentDevice(device("speakers_builtin")), status::kOk);
  ASSERT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(48000, 2)), status::kOk);
  ASSERT_EQ(unit->setRenderCallback(scope::kInput, 0, {&MarkingTone::render, &tone}), status::kOk);
  ASSERT_EQ(unit->initialize(), status::kOk);
  ASSERT_EQ(unit->start(), status::kOk);
  ASSERT_TRUE(testing::waitUntil([&] { return tone.frames > 48000; }));
  allocations = 0;
  const auto frames = tone.frames;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_GT(tone.frames, frames + 24000);
  EXPECT_EQ(allocations.load(), 0);
  unit->stop();
}

// A unit whose render never returns (a stuck effect unit) cannot hold up
// stopping it: the stream is left behind after a bounded wait.
TEST_F(ServerStreams, AUnitWhoseRenderNeverReturnsStopsInBoundedTime) {
  static std::atomic<bool> release{false};
  static std::atomic<bool> stuck{false};
  struct Stuck {
    static Status render(void*, std::uint32_t*, const AudioTimeStamp*, std::uint32_t, std::uint32_t, AudioBufferList*) {
      stuck = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    }
  };
  auto unit = std::move(*system->newOutputUnit(component::kHALOutput));
  ASSERT_EQ(unit->setCurrentDevice(device("speakers_usb")), status::kOk);
  ASSERT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(48000, 2)), status::kOk);
  ASSERT_EQ(unit->setRenderCallback(scope::kInput, 0, {&Stuck::render, nullptr}), status::kOk);
  ASSERT_EQ(unit->initialize(), status::kOk);
  ASSERT_EQ(unit->start(), status::kOk);
  ASSERT_TRUE(testing::waitUntil([] { return stuck.load(); }));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(unit->stop(), HalUnit::kBlockDidNotReturn);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 3.0);
  // The unit stays stopped for good, and the program knows a block is out.
  EXPECT_EQ(unit->start(), HalUnit::kBlockDidNotReturn);
  EXPECT_FALSE(unit->blockReturned());
  EXPECT_EQ(system->blocksLetGo(), 1u);
  release = true;  // what the stuck cycle touches when it returns was left behind, not freed
  EXPECT_TRUE(testing::waitUntil([&] { return unit->blockReturned() && system->blocksLetGo() == 0; }));
}

TEST_F(ServerStreams, AnInputUnitHearsItsSource) {
  writeTone(scratch / "voice.wav", 440.0, 0.3, 10.0);
  auto speaker = testing::playFile(scratch / "voice.wav", "mic_feed");
  Capture capture;
  auto unit = std::move(*system->newInputUnit(component::kHALOutput));
  capture.unit = unit.get();
  ASSERT_EQ(unit->setEnableIO(scope::kInput, InputUnit::kInputElement, true), status::kOk);
  ASSERT_EQ(unit->setEnableIO(scope::kOutput, InputUnit::kOutputElement, false), status::kOk);
  ASSERT_EQ(unit->setCurrentDevice(device("mic_builtin")), status::kOk);
  ASSERT_EQ(unit->setStreamFormat(scope::kOutput, InputUnit::kInputElement, StreamFormat::interleavedFloat(48000, 2)),
            status::kOk);
  ASSERT_EQ(unit->setInputCallback(scope::kGlobal, 0, {&Capture::input, &capture}), status::kOk);
  ASSERT_EQ(unit->initialize(), status::kOk);
  ASSERT_EQ(unit->start(), status::kOk);
  ASSERT_TRUE(testing::waitUntil([&] { return capture.taken().size() >= 2 * 96000; }));
  unit->stop();
  EXPECT_NEAR(level(capture.taken(), 440), 0.3, 0.01);
}

TEST_F(ServerStreams, AUnitWhoseDeviceIsRemovedIsMovedNowhere) {
  runTool("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = going media.class = "
          "Audio/Sink audio.position = [ FL FR ] device.bus = usb object.linger = true }'");
  ASSERT_TRUE(settle([&] { return device("going") != kUnknownObject; }));
  // The virtual device is the default output, as while the engine runs.
  ASSERT_EQ(setProperty(*system, kSystemObject, {selector::kDefaultOutput, scope::kGlobal, kMainElement},
                        device("PelorinDevice_UID")),
            status::kOk);
  MappedRing<ring::PelorinSharedAudio> ring(driver.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  Tone tone;
  auto unit = startTone(device("going"), tone);
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
  ASSERT_GT(tone.frames, 0u);
  runTool("pw-cli destroy going");
  ASSERT_TRUE(settle([&] { return device("going") == kUnknownObject; }));
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
  const std::int64_t head = ring.writeHead();
  EXPECT_LT(level(testing::listen("speakers_builtin", 1.5, scratch.path()), 1000), 1e-4);
  EXPECT_EQ(ring.writeHead(), head) << "nothing played into the virtual device";
}

}  // namespace
}  // namespace pelorin::sim::pw
