/*
 * Runs a driver's I/O on a paced thread in place of an audio server. Each wake calls cycle(),
 * which reads the driver's zero time stamp, runs the read-input and write-mix operations for each
 * period that has begun since the last one, up to a limit, and returns the time of the next wake.
 * Clients reach that thread through an atomically swapped snapshot, so it takes no lock here to
 * read them; an epoch counter tells setClients() when an old snapshot is out of use.
 */
#include "DeviceIOLoop.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "IOThreadScope.h"

namespace pelorin::sim {
namespace {

using namespace plugin;

// Buffers are interleaved, so sizes count samples and not frames: 512 frames are 1024 floats.
constexpr std::uint32_t kChannels = 2;

// Makes the epoch odd while a cycle runs and even between cycles, which is what setClients()
// tests. Being a scope, it covers the early return in cycle() as well.
struct IOCycleScope {
  explicit IOCycleScope(std::atomic<std::uint64_t>& epoch) : epoch_(epoch) {
    epoch_.fetch_add(1, std::memory_order_seq_cst);
  }
  ~IOCycleScope() { epoch_.fetch_add(1, std::memory_order_seq_cst); }
  std::atomic<std::uint64_t>& epoch_;
  IOThreadScope thread;
};

}  // namespace

bool DeviceIOLoop::onIOThread() { return IOThreadScope::active(); }

// The buffers get their largest size here, so the I/O thread never has to grow them. The first
// snapshot is empty but not null, as a cycle dereferences it unchecked.
DeviceIOLoop::DeviceIOLoop(DriverRef driver, ObjectID device, AudioClock& clock)
    : log_("DeviceIOLoop"),
      driver_(driver),
      device_(device),
      clock_(clock),
      snapshot_(new Snapshot),
      input_(std::size_t{kMaxFrames} * kChannels),
      mix_(std::size_t{kMaxFrames} * kChannels),
      scratch_(std::size_t{kMaxFrames} * kChannels) {
  inputStream_ = deviceValue<ObjectID>(property::kStreams, scope::kInput, kUnknownObject);
  outputStream_ = deviceValue<ObjectID>(property::kStreams, scope::kOutput, kUnknownObject);
}

DeviceIOLoop::~DeviceIOLoop() {
  // The loop stops first because a running cycle still reads the snapshot.
  stop();
  delete snapshot_.load();
}

template <typename T>
T DeviceIOLoop::deviceValue(PropertySelector selector, PropertyScope scope, T fallback) const {
  const PropertyAddress address{selector, scope, element::kMain};
  T value{};
  std::uint32_t size = 0;
  const OSStatus result =
      (*driver_)->GetPropertyData(driver_, device_, 0, &address, 0, nullptr, sizeof value, &size, &value);
  // A value of another size counts as a failure too: 4 bytes where a double was asked for give the
  // fallback.
  return result == status::kNoError && size == sizeof value ? value : fallback;
}

void DeviceIOLoop::setClients(const std::vector<std::shared_ptr<IOClient>>& clients) {
  auto* next = new Snapshot;
  for (const auto& client : clients) {
    if (client->producesOutput()) next->producers.push_back(client);
    if (client->consumesInput()) next->consumers.push_back(client);
  }
  // Sequential consistency matters on both sides: a cycle raises the epoch and then loads the
  // snapshot, while this swaps the snapshot and then loads the epoch. A cycle that got the old
  // pointer is therefore seen here as an odd epoch, unless it has already ended. Weaker ordering
  // could miss it.
  Snapshot* old = snapshot_.exchange(next, std::memory_order_seq_cst);
  // A cycle that may have read the old snapshot began before the exchange
  // and is still running only if the epoch is odd and unchanged.
  const std::uint64_t epoch = cycleEpoch_.load(std::memory_order_seq_cst);
  if (epoch % 2 == 1 && !IOThreadScope::active())
    while (cycleEpoch_.load(std::memory_order_seq_cst) == epoch) std::this_thread::yield();
  delete old;
}

void DeviceIOLoop::start() {
  if (activity_) return;
  // A restart asks the driver again and forgets the last sample time, so the pause is not taken
  // for missed periods.
  askWillDo_ = true;
  lastSampleTime_ = -1;
  activity_ = clock_.startPaced("pelorin-io", clock_.now(), [this](HostTime now) { return cycle(now); });
}

void DeviceIOLoop::stop() {
  if (!activity_) return;
  activity_->stop();
  activity_.reset();
}

HostTime DeviceIOLoop::cycle(HostTime now) {
  IOCycleScope inCycle(cycleEpoch_);
  // Read anew in each cycle, so a change in the driver takes effect without a restart. The period
  // is held to at least 1, as it is divided by below, and to at most the frames the buffers hold.
  const double rate = deviceValue<double>(property::kNominalSampleRate, scope::kGlobal, 48000.0);
  const auto period = std::clamp<std::uint32_t>(
      deviceValue<std::uint32_t>(property::kZeroTimeStampPeriod, scope::kGlobal, 512), 1, kMaxFrames);
  const double ticksPerFrame = rate > 0 ? static_cast<double>(kHostTicksPerSecond) / rate : 0.0;
  const auto periodTicks = static_cast<HostTime>(std::ceil(ticksPerFrame * period));
  // At a billion ticks per second, 48000 Hz and 512 frames give 20833.33 ticks per frame, a period
  // of 10,666,667 ticks and 20,835 here.
  const HostTime oneFrame = static_cast<HostTime>(std::ceil(ticksPerFrame)) + 1;

  double sampleTime = 0;
  std::uint64_t hostTime = 0;
  std::uint64_t seed = 0;
  (*driver_)->GetZeroTimeStamp(driver_, device_, 0, &sampleTime, &hostTime, &seed);
  if (hostTime == 0 || periodTicks == 0) return now + std::max<HostTime>(periodTicks, oneFrame);  // not running
  // Sample times from before and after a new seed cannot be compared; -1 keeps the jump from being
  // counted as missed periods.
  if (seed != lastSeed_) lastSampleTime_ = -1;  // the driver's clock was re-anchored
  lastSeed_ = seed;
  // The same stamp as last time means this wake came before the next period, so nothing runs and
  // only a new wake time is returned.
  if (sampleTime != lastSampleTime_) {
    // Periods that fell due while this thread was held back, oldest first.
    int missed = 0;
    if (lastSampleTime_ >= 0 && sampleTime > lastSampleTime_) {
      const double behind = (sampleTime - lastSampleTime_) / period - 1;
      // With a period of 512, a step from 1024 to 2560 is three periods: two missed and the
      // current one. The limit is applied before the cast, since a huge jump would not fit an int.
      missed = static_cast<int>(std::min<double>(behind, kMaxCatchUpPeriods));
      // Said, as the server says its overloads: a late wake the clients'
      // sound may show, however well the periods were made up.
      const double lateTicks =
          static_cast<double>(now) - static_cast<double>(hostTime) + behind * ticksPerFrame * period;
      if (missed > 0)
        log_.realtimeInfo("I/O thread woke %.1f ms late: made up %d of %.0f periods", lateTicks / 1e6, missed,
                          behind);
    }
    lastSampleTime_ = sampleTime;
    for (int k = missed; k >= 0; --k) {
      // In that example k runs 2, 1, 0 and gives 1536, 2048 and 2560, each with its host time
      // moved back to match. Beyond the limit it is the oldest periods that are skipped.
      const double at = sampleTime - static_cast<double>(k) * period;
      runOperations(at, hostTime - static_cast<HostTime>(std::llround(k * ticksPerFrame * period)), period, rate);
    }
  }
  // Just after the next boundary (the stamp's host time is truncated), and
  // never sooner than a frame from now.
  return std::max<HostTime>(hostTime + periodTicks + 2, now + oneFrame);
}

void DeviceIOLoop::runOperations(double sampleTime, HostTime hostTime, std::uint32_t frames, double rate) {
  if (askWillDo_) {
    bool inPlace = true;
    (*driver_)->WillDoIOOperation(driver_, device_, 0, io::kReadInput, &willRead_, &inPlace);
    (*driver_)->WillDoIOOperation(driver_, device_, 0, io::kWriteMix, &willWrite_, &inPlace);
    askWillDo_ = false;
  }
  const IOCycleInfo info{++cycleCounter_, frames, sampleTime, hostTime};
  const IOCycle cycle{sampleTime, hostTime, rate, frames};
  // Loaded once, so input and output of one cycle see the same set of clients. This must stay
  // inside the cycle's epoch scope.
  const Snapshot& clients = *snapshot_.load(std::memory_order_seq_cst);
  // Input goes first, so a client that does both has this period's input before it renders.
  // Without clients for a direction the driver is not called for it.
  if (willRead_ && !clients.consumers.empty()) readInput(clients, info, cycle);
  if (willWrite_ && !clients.producers.empty()) writeMix(clients, info, cycle);
}

void DeviceIOLoop::readInput(const Snapshot& clients, const IOCycleInfo& info, const IOCycle& cycle) {
  const std::uint32_t frames = cycle.frameCount;
  // Cleared first, so a driver that writes nothing yields silence and not the previous period.
  std::fill_n(input_.begin(), std::size_t{frames} * kChannels, 0.0f);
  (*driver_)->BeginIOOperation(driver_, device_, 0, io::kReadInput, frames, &info);
  (*driver_)->DoIOOperation(driver_, device_, inputStream_, 0, io::kReadInput, frames, &info, input_.data(), nullptr);
  (*driver_)->EndIOOperation(driver_, device_, 0, io::kReadInput, frames, &info);
  for (const auto& client : clients.consumers) client->consumeInput(input_.data(), cycle);
}

void DeviceIOLoop::writeMix(const Snapshot& clients, const IOCycleInfo& info, const IOCycle& cycle) {
  const std::size_t samples = std::size_t{cycle.frameCount} * kChannels;
  // The first client renders straight into the mix, so one client's frames
  // reach the driver bit for bit.
  bool first = true;
  // Later clients render into the scratch buffer and are added on: samples of 0.75 and 0.5 reach
  // the driver as 1.25, since the sum is not limited here. Clearing the target makes a client that
  // writes nothing silent.
  for (const auto& client : clients.producers) {
    float* target = first ? mix_.data() : scratch_.data();
    std::fill_n(target, samples, 0.0f);
    client->renderOutput(target, cycle);
    if (!first)
      for (std::size_t i = 0; i < samples; ++i) mix_[i] += scratch_[i];
    first = false;
  }
  (*driver_)->BeginIOOperation(driver_, device_, 0, io::kWriteMix, cycle.frameCount, &info);
  (*driver_)->DoIOOperation(driver_, device_, outputStream_, 0, io::kWriteMix, cycle.frameCount, &info, mix_.data(),
                            nullptr);
  (*driver_)->EndIOOperation(driver_, device_, 0, io::kWriteMix, cycle.frameCount, &info);
}

}  // namespace pelorin::sim
