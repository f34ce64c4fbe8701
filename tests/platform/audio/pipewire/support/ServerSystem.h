#pragma once
// The audio system on the private PipeWire server of with-pipewire, with
// the built driver installed, and the helpers the server tests share: the
// system's devices by UID, a property read, a listener that counts what it
// heard on a manual main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "AudioSystem.h"
#include "CFCore.h"
#include "InputUnit.h"
#include "OutputUnit.h"
#include "PelorinSharedRing.h"
#include "PipeWireAudioServer.h"
#include "PropertyAccess.h"
#include "queue/ManualMainQueue.h"
#include "support/InstalledDriver.h"
#include "support/PrivateAudioServer.h"
#include "support/ScratchFolder.h"
#include "support/SignalTools.h"

namespace pelorin::sim::pw {


// The level of a tone in what was heard: the median over 100 ms windows,
// so that a moment the loaded machine held the graph back does not count.
inline double steadyLevel(const std::vector<float>& heard, double frequency) {
  constexpr std::size_t kWindow = 4800;
  std::vector<double> levels;
  for (std::size_t at = 0; 2 * (at + kWindow) <= heard.size(); at += kWindow)
    levels.push_back(testing::amplitudeAt(heard, at, kWindow, frequency));
  if (levels.size() < 3) return 0;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  return levels[levels.size() / 2];
}

// A WAV file (48 kHz stereo float) of a sine, for an application to play.
inline void writeTone(const std::filesystem::path& path, double frequency, double amplitude, double seconds) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * 48000); ++i) {
    const auto s = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / 48000.0));
    samples.insert(samples.end(), {s, s});
  }
  testing::writeWav(path, samples);
}

// A render callback playing a sine at `frequency` and `amplitude` into
// every channel; or an input callback keeping what it was handed.
struct Tone {
  double frequency = 1000.0;
  float amplitude = 0.25f;
  double rate = 48000.0;
  std::uint64_t frames = 0;

  static Status render(void* refCon, std::uint32_t*, const AudioTimeStamp*, std::uint32_t, std::uint32_t count,
                       AudioBufferList* list) {
    auto* self = static_cast<Tone*>(refCon);
    auto* out = static_cast<float*>(list->buffers[0].data);
    const std::uint32_t channels = list->buffers[0].numberChannels;
    for (std::uint32_t i = 0; i < count; ++i, ++self->frames) {
      const auto s = static_cast<float>(self->amplitude *
                                        std::sin(2 * std::numbers::pi * self->frequency * self->frames / self->rate));
      for (std::uint32_t c = 0; c < channels; ++c) out[i * channels + c] = s;
    }
    return 0;
  }
};

struct Capture {
  InputUnit* unit = nullptr;
  std::mutex mutex;  // the test reads what the data thread appends
  std::vector<float> samples;  // stereo
  std::vector<float> block = std::vector<float>(65536);

  static Status input(void* refCon, std::uint32_t* flags, const AudioTimeStamp* stamp, std::uint32_t bus,
                      std::uint32_t count, AudioBufferList*) {
    auto* self = static_cast<Capture*>(refCon);
    AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, static_cast<std::uint32_t>(self->block.size() * 4), self->block.data()};
    if (self->unit->render(flags, stamp, bus, count, &list) != status::kOk) return 0;
    std::lock_guard lock(self->mutex);
    self->samples.insert(self->samples.end(), self->block.begin(), self->block.begin() + 2 * count);
    return 0;
  }
  std::vector<float> taken() {
    std::lock_guard lock(mutex);
    return samples;
  }
};

class ServerSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    PipeWireAudioServer::Options options;
    options.files = {scratch / "pelorin_clients.bin", scratch / "pelorin_volumes.bin"};
    auto server = PipeWireAudioServer::connect(options);
    ASSERT_TRUE(server) << server.error();
    server_ = server->get();
    AudioSystem::Options systemOptions;
    systemOptions.server = std::move(*server);
    systemOptions.pluginFolder = driver.pluginFolder();
    system = std::make_unique<AudioSystem>(std::move(systemOptions));
  }
  void TearDown() override { system.reset(); }

  AudioObjectID device(const std::string& uid) const { return system->deviceForUID(uid); }
  std::string name(AudioObjectID id) const { return stringProperty(selector::kName, id); }
  std::string stringProperty(FourCC selector, AudioObjectID id) const {
    cf::StringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    if (system->getPropertyData(id, {selector, scope::kGlobal, kMainElement}, size, &ref) != status::kOk) return {};
    std::string text(cf::stringView(ref));
    cf::release(ref);
    return text;
  }
  template <typename T>
  std::optional<T> property(AudioObjectID id, FourCC selector, FourCC scope = scope::kGlobal,
                            std::uint32_t element = kMainElement) const {
    const auto value = getProperty<T>(*system, id, {selector, scope, element});
    return value ? std::optional<T>(*value) : std::nullopt;
  }
  // Runs what the listeners were sent until `done`, at most `seconds`.
  bool settle(const std::function<bool()>& done, double seconds = 10.0) {
    return testing::waitUntil([&] {
      queue.runPending();
      return done();
    }, seconds);
  }

  // An output unit on `device` playing `tone` (a failed step fails the test).
  std::unique_ptr<OutputUnit> startTone(AudioObjectID device, Tone& tone) {
    auto unit = std::move(*system->newOutputUnit(component::kHALOutput));
    EXPECT_EQ(unit->setCurrentDevice(device), status::kOk);
    EXPECT_EQ(unit->setStreamFormat(scope::kInput, 0, StreamFormat::interleavedFloat(48000, 2)), status::kOk);
    EXPECT_EQ(unit->setRenderCallback(scope::kInput, 0, {&Tone::render, &tone}), status::kOk);
    EXPECT_EQ(unit->initialize(), status::kOk);
    EXPECT_EQ(unit->start(), status::kOk);
    return unit;
  }

  testing::ScratchFolder scratch;
  testing::InstalledDriver driver;
  ManualMainQueue queue;
  std::unique_ptr<AudioSystem> system;
  PipeWireAudioServer* server_ = nullptr;
};

// The driver's ring file, mapped read-write as the program maps it.
template <typename Layout>
class MappedRing {
 public:
  explicit MappedRing(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0) {
      void* p = ::mmap(nullptr, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) ring_ = static_cast<Layout*>(p);
      ::close(fd);
    }
  }
  ~MappedRing() {
    if (ring_) ::munmap(ring_, ring::kFileSize);
  }
  MappedRing(const MappedRing&) = delete;
  MappedRing& operator=(const MappedRing&) = delete;
  Layout* operator->() const { return ring_; }
  bool mapped() const { return ring_ != nullptr; }
  std::int64_t writeHead() const { return ring::atomicField(ring_->writeHead).load(std::memory_order_acquire); }
  // The `count` frames before the write head, interleaved.
  std::vector<float> latest(std::size_t count) const {
    const auto head = static_cast<std::uint64_t>(writeHead());
    std::vector<float> out;
    for (std::uint64_t f = head - count; f < head; ++f)
      for (std::uint32_t c = 0; c < 2; ++c) out.push_back(ring_->samples[(f % ring::kCapacity) * 2 + c]);
    return out;
  }

 private:
  Layout* ring_ = nullptr;
};

// Counts the notifications of one address on one object.
class Heard {
 public:
  Heard(AudioSystem& system, MainQueue& queue, AudioObjectID object, PropertyAddress address)
      : system_(system), object_(object), address_(address) {
    listener_ = std::make_shared<const AudioObjectTable::Listener>(
        [this](AudioObjectID, const std::vector<PropertyAddress>&) { ++count_; });
    system.addPropertyListener(object, address, queue, listener_);
  }
  ~Heard() { system_.removePropertyListener(object_, address_, listener_); }
  int count() const { return count_; }

 private:
  AudioSystem& system_;
  AudioObjectID object_;
  PropertyAddress address_;
  AudioObjectTable::ListenerRef listener_;
  std::atomic<int> count_{0};
};

}  // namespace pelorin::sim::pw
