// An output unit on the real PelorinDriver's virtual device: it joins the
// device's I/O as a playing application does, so what it renders lands in the
// driver's output ring; at another client rate the frames are converted to
// the device's rate; it follows the default output when no device is set.
// The audio graph the stem player and the editor's preview play through
// reaches the virtual device when it is the default output.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AudioGraph.h"
#include "AudioSystem.h"
#include "OutputUnit.h"
#include "PelorinSharedRing.h"
#include "PropertyAccess.h"
#include "support/InstalledDriver.h"

namespace pelorin::sim {
namespace {

constexpr const char* kVirtualUID = "PelorinDevice_UID";

// A render callback that writes f(k) into every channel of its k-th frame
// (k counts every frame it was asked for) and records what it was asked.
struct Source {
  // Called with the absolute frame number, so a test can later recompute the expected value of any
  // frame in the ring.
  std::function<float(std::uint64_t k, std::uint32_t channel)> f;
  std::uint64_t frames = 0;
  int calls = 0;

  // Assumes one interleaved buffer and fills all of its channels, whatever their number.
  static Status render(void* refCon, std::uint32_t*, const AudioTimeStamp* stamp, std::uint32_t, std::uint32_t count,
                       AudioBufferList* list) {
    auto* self = static_cast<Source*>(refCon);
    // Time stamps count client frames from 0 without gaps: after two calls of 512 frames the third
    // must be stamped 1024. A source therefore belongs to a single run of a unit.
    EXPECT_EQ(stamp->sampleTime, static_cast<double>(self->frames));
    auto* out = static_cast<float*>(list->buffers[0].data);
    const std::uint32_t channels = list->buffers[0].numberChannels;
    for (std::uint32_t i = 0; i < count; ++i)
      for (std::uint32_t c = 0; c < channels; ++c) out[i * channels + c] = self->f(self->frames + i, c);
    self->frames += count;
    ++self->calls;
    return 0;
  }
  OutputUnit::RenderCallback callback() { return {&Source::render, this}; }
};

// The driver's output ring, mapped read-only.
class Ring {
 public:
  // The descriptor can be closed right away because a mapping outlives it. If opening or mapping
  // fails, the pointer stays null, so mapped must be checked before the other accessors, which
  // dereference it unconditionally.
  explicit Ring(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      // A shared mapping is needed to see what the driver writes to the file.
      void* p = ::mmap(nullptr, ring::kFileSize, PROT_READ, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) ring_ = static_cast<const ring::PelorinSharedAudio*>(p);
      ::close(fd);
    }
  }
  ~Ring() {
    if (ring_) ::munmap(const_cast<ring::PelorinSharedAudio*>(ring_), ring::kFileSize);
  }
  bool mapped() const { return ring_ != nullptr; }
  std::int64_t writeHead() const { return ring_->writeHead; }
  // Frames wrap at the capacity, so frame kCapacity + 2 is read from the slot of frame 2 and only
  // the latest kCapacity frames can still be found. The frame must not be negative, since % keeps
  // the sign.
  float sample(std::int64_t frame, int channel) const {
    return ring_->samples[(frame % ring::kCapacity) * ring::kChannelCount + channel];
  }

 private:
  const ring::PelorinSharedAudio* ring_ = nullptr;
};

class OutputUnitOnPluginDeviceTest : public ::testing::Test {
 protected:
  OutputUnitOnPluginDeviceTest() : system(options()) {}

  AudioSystem::Options options() {
    AudioSystem::Options o;
    HardwareDeviceConfig speakers;
    speakers.name = "Speakers";
    speakers.uid = "spk";
    speakers.outputChannels = 2;
    speakers.sink.kind = HardwareDeviceConfig::Sink::Kind::Memory;
    o.hardware.devices = {speakers};
    o.clock = &clock;
    o.pluginFolder = installed.pluginFolder();
    return o;
  }
  AudioObjectID virtualDevice() const { return system.deviceForUID(kVirtualUID); }
  // The fallback 99 is neither 0 nor 1, so a property that cannot be read fails the checks for
  // running and for stopped alike.
  std::uint32_t deviceIsRunning() {
    return getProperty<std::uint32_t>(system, virtualDevice(), {fourcc("goin"), scope::kGlobal, 0}).value_or(99);
  }

  // Returns a running unit. Without a device none is set, which leaves the unit to follow the
  // default output. The source is registered by address and must outlive the unit.
  std::unique_ptr<OutputUnit> started(Source& source, double rate, std::uint32_t channels,
                                      std::optional<AudioObjectID> device) {
    auto unit = std::move(*system.newOutputUnit(component::kHALOutput));
    if (device) EXPECT_EQ(unit->setCurrentDevice(*device), status::kOk);
    // The input scope of element 0 is the client's side of the output: the format the callback has
    // to fill, independent of the device's own.
    EXPECT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(rate, channels)), status::kOk);
    EXPECT_EQ(unit->setRenderCallback(scope::kInput, 0, source.callback()), status::kOk);
    EXPECT_EQ(unit->initialize(), status::kOk);
    EXPECT_EQ(unit->start(), status::kOk);
    return unit;
  }

  // The order of these members matters: the system's options take the plug-in folder from the
  // first and the address of the second, so both must exist before the system and outlast it.
  testing::InstalledDriver installed;
  ManualAudioClock clock{0};
  AudioSystem system;
};

TEST_F(OutputUnitOnPluginDeviceTest, AtTheDevicesRateTheRenderedFramesReachTheRingUnchanged) {
  ASSERT_NE(virtualDevice(), kUnknownObject);
  // The channels have opposite signs, so swapped channels would show: frame 1234 is 0.234 on the
  // left and -0.234 on the right.
  Source source{[](std::uint64_t k, std::uint32_t c) { return (c == 0 ? 1.0f : -1.0f) * static_cast<float>(k % 1000) * 1e-3f; }};
  auto unit = started(source, 48000, 2, virtualDevice());
  EXPECT_TRUE(unit->isRunning());
  EXPECT_EQ(deviceIsRunning(), 1u);
  std::uint32_t bufferFrames = 0;
  EXPECT_EQ(unit->getBufferFrameSize(scope::kGlobal, 0, bufferFrames), status::kOk);
  EXPECT_GT(bufferFrames, 0u);

  clock.advance(kHostTicksPerSecond / 10);
  Ring ring(installed.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  const std::int64_t written = ring.writeHead();
  EXPECT_GE(written, 4096);
  // With equal rates nothing is converted, so the frames asked of the client must match the write
  // head exactly.
  EXPECT_EQ(static_cast<std::int64_t>(source.frames), written) << "one client frame for every device frame";
  // Comparing from frame 0 works only while fewer frames than the ring's capacity were written; a
  // longer advance could overwrite the early ones.
  for (std::int64_t k = 0; k < written; ++k) {
    ASSERT_EQ(ring.sample(k, 0), source.f(static_cast<std::uint64_t>(k), 0)) << "frame " << k;
    ASSERT_EQ(ring.sample(k, 1), source.f(static_cast<std::uint64_t>(k), 1)) << "frame " << k;
  }

  // The device cannot be changed on a started unit, not even to the one already in use.
  EXPECT_EQ(unit->setCurrentDevice(virtualDevice()), OutputUnit::kCannotDoInCurrentContext);
  ASSERT_EQ(unit->stop(), status::kOk);
  EXPECT_FALSE(unit->isRunning());
  const int calls = source.calls;
  clock.advance(kHostTicksPerSecond / 10);
  EXPECT_EQ(source.calls, calls) << "no callback after stop";
  EXPECT_EQ(deviceIsRunning(), 0u);
}

TEST_F(OutputUnitOnPluginDeviceTest, FollowsTheDefaultOutputAndConvertsAMonoClientsRate) {
  // Set before the unit is created, as this test gives the unit no device of its own.
  ASSERT_EQ(setProperty(system, kSystemObject, {selector::kDefaultOutput, scope::kGlobal, 0}, virtualDevice()),
            status::kOk);
  // A 441 Hz tone at 44100 Hz, one channel.
  auto tone = [](double k, double rate) { return 0.5 * std::sin(2 * std::numbers::pi * 441.0 * k / rate); };
  Source source{[&](std::uint64_t k, std::uint32_t) { return static_cast<float>(tone(static_cast<double>(k), 44100)); }};
  auto unit = started(source, 44100, 1, std::nullopt);
  clock.advance(kHostTicksPerSecond / 2);

  Ring ring(installed.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  const std::int64_t written = ring.writeHead();
  ASSERT_GE(written, 20000);
  // For 24000 device frames the client supplies about 22050; the tolerance stays at three frames
  // however long the run.
  EXPECT_NEAR(static_cast<double>(source.frames), written * 44100.0 / 48000.0, 3.0);
  double worst = 0;
  for (std::int64_t k = 0; k < written; ++k) {
    EXPECT_EQ(ring.sample(k, 0), ring.sample(k, 1)) << "a mono client plays in both channels";
    // The expected tone is computed at 48000 Hz from phase zero, so this catches delay as well as
    // a wrong pitch: a shift of one frame would already give an error of about 0.029 near a zero
    // crossing, far above the limit of 0.001.
    worst = std::max(worst, std::abs(ring.sample(k, 0) - tone(static_cast<double>(k), 48000)));
  }
  EXPECT_LT(worst, 1e-3) << "the tone at the device's rate";
}

TEST_F(OutputUnitOnPluginDeviceTest, AnAudioGraphPlaysToTheVirtualDeviceAsTheDefaultOutput) {
  ASSERT_EQ(setProperty(system, kSystemObject, {selector::kDefaultOutput, scope::kGlobal, 0}, virtualDevice()),
            status::kOk);
  audiograph::AudioGraph graph;
  graph.setSampleRate(44100);
  auto data = std::make_shared<audiograph::AudioData>();
  data->sampleRate = 44100;
  // One second of a different constant per channel. A constant keeps its value through rate
  // conversion, so the ring can be checked without working out which source frame lands where.
  data->planes = {std::vector<float>(44100, 0.25f), std::vector<float>(44100, -0.125f)};
  auto player = std::make_shared<audiograph::PlayerNode>();
  graph.attach(player, std::make_shared<audiograph::MixerNode>());
  ASSERT_TRUE(graph.start(system));
  // The manual clock stands still between advances, so the segment and the player get the same
  // start time.
  graph.change([&] {
    player->scheduleSegment(data, 0, data->length(), clock.now());
    player->play(clock.now());
  });
  clock.advance(kHostTicksPerSecond / 4);
  graph.stop();

  Ring ring(installed.ringDir() / "pelorin_audio.shm");
  ASSERT_TRUE(ring.mapped());
  const std::int64_t written = ring.writeHead();
  ASSERT_GE(written, 8000);
  // The last frames written: well inside the played second.
  for (std::int64_t k = written - 1000; k < written; ++k) {
    ASSERT_FLOAT_EQ(ring.sample(k, 0), 0.25f) << "frame " << k;
    ASSERT_FLOAT_EQ(ring.sample(k, 1), -0.125f) << "frame " << k;
  }
  EXPECT_EQ(deviceIsRunning(), 0u) << "stopping the graph leaves the device";
}

TEST_F(OutputUnitOnPluginDeviceTest, OnlyOutputUnitsAndDevicesThatPlayAreTaken) {
  auto input = std::move(*system.newInputUnit(component::kHALOutput));
  EXPECT_EQ(input->setCurrentDevice(virtualDevice()), status::kBadDevice) << "the input unit reads hardware only";
  auto output = std::move(*system.newOutputUnit(component::kHALOutput));
  const auto plugIn = getProperty<AudioObjectID>(system, virtualDevice(), {fourcc("stdv"), scope::kGlobal, 0});
  ASSERT_TRUE(plugIn);
  // This id belongs to an existing object, so the unit has to check that it is a device that
  // plays, not just that the id is known.
  EXPECT_EQ(output->setCurrentDevice(*plugIn), status::kBadDevice) << "the plug-in object is no device";

  // A driver that went away (the audio server restarted) leaves the unit
  // stoppable, and a new start finds the device gone.
  Source source{[](std::uint64_t, std::uint32_t) { return 0.25f; }};
  // The device is set explicitly, so after the restart the unit has to fail on the old id instead
  // of moving to the default output.
  auto unit = started(source, 48000, 2, virtualDevice());
  system.restartAudioServer();
  // Stop comes first and must succeed even though the device is gone, so that the client can end
  // its run normally.
  EXPECT_EQ(unit->stop(), status::kOk);
  EXPECT_EQ(unit->start(), status::kBadDevice);
}

}  // namespace
}  // namespace pelorin::sim
