/*
 * Publishes one device of a driver on the server as a sink, a source or both, and runs the
 * driver's IO from their cycles. publish creates the streams from nodeSpec, and withdraw destroys
 * them. On the data thread the sink's cycle hands the graph's audio to the driver and the source's
 * cycle has the driver fill the buffer, both through operation. Each direction keeps its own
 * sample time, while the cycle counter and the driver's answers on which operations it does are
 * shared. Calls that change or use the streams take the loop's lock.
 */
#include "PublishedDevice.h"

#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>

#include "IOThreadScope.h"
#include "ServerConnection.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {
namespace {

using namespace plugin;

// A unit's stream into the published sink, together with the client registered at the driver's
// host for it. The destructor stops it, so dropping the object is enough to detach the client.
class PublishedStream : public UnitStream {
 public:
  PublishedStream(std::unique_ptr<GraphStream> stream, PluginHost& host, std::optional<IOClientId> client)
      : stream_(std::move(stream)), host_(host), client_(client) {}
  ~PublishedStream() override { stop(); }
  bool stop() override {
    // The stream stops first, so the client stays registered while cycles may still run. The
    // exchange empties client_, which makes a second stop, such as the destructor's, detach
    // nothing.
    const bool stopped = stream_->stop();
    if (client_) host_.detachClient(*std::exchange(client_, std::nullopt));
    return stopped;
  }
  bool cycleReturned() const override { return stream_->cycleReturned(); }
  std::uint64_t underruns() const override { return stream_->underruns(); }

 private:
  std::unique_ptr<GraphStream> stream_;
  PluginHost& host_;
  std::optional<IOClientId> client_;
};


}  // namespace

// The latency is read from identity_ and not from the parameter, which has been moved from by
// then; identity_ must therefore be declared before outputLatency_.
PublishedDevice::PublishedDevice(ServerConnection& connection, PluginHost& host, PublishedIdentity identity)
    : connection_(connection), host_(host), identity_(std::move(identity)), outputLatency_(identity_.outputLatency) {}

PublishedDevice::~PublishedDevice() { withdraw(); }

GraphStreamSpec PublishedDevice::nodeSpec(bool sink) const {
  GraphStreamSpec spec;
  spec.name = sink ? sinkName() : sourceName();
  spec.description = identity_.name;
  // The directions look reversed: the graph plays into a sink, so its stream consumes, and the
  // source's stream produces.
  spec.produces = !sink;
  spec.rate = identity_.rate;
  // Must agree with the two positions below and with the two floats per frame that sourceCycle
  // clears.
  spec.channels = 2;
  spec.latencyFrames = identity_.period;
  spec.properties = {{"media.class", sink ? "Audio/Sink" : "Audio/Source"},
                     {"audio.position", "[ FL FR ]"},
                     {"device.api", "pelorin"},
                     {"application.id", "com.brennick.pelorin"},
                     {"application.name", "Pelorin"}};
  spec.process = sink ? &PublishedDevice::sinkCycle : &PublishedDevice::sourceCycle;
  // The cycles write sample times and counters through this pointer, so the object must stay at
  // its address while they run.
  spec.context = const_cast<PublishedDevice*>(this);
  return spec;
}

// A stream that already exists is kept and just the missing one is created, so a repeated call
// does not publish a node twice. The next cycle asks the driver again which operations it does.
bool PublishedDevice::publish(std::string& error) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  askWillDo_ = true;
  if (identity_.outputStream && !sink_) {
    sink_ = GraphStream::create(connection_, nodeSpec(true), error);
    if (!sink_) return false;
    if (outputLatency_ > 0) sink_->setPlaybackLatency(outputLatency_);
  }
  if (identity_.inputStream && !source_) {
    source_ = GraphStream::create(connection_, nodeSpec(false), error);
    if (!source_) return false;
  }
  pipewireLog().info("published %s as %s", identity_.name.c_str(), sinkName().c_str());
  return true;
}

// Dropping the streams needs the lock and can wait for a cycle still running. Afterwards
// openStream returns null until publish is called again.
void PublishedDevice::withdraw() {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  sink_.reset();
  source_.reset();
}

void PublishedDevice::setRate(double rate) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (sink_) sink_->setRate(rate);
  if (source_) source_->setRate(rate);
}

void PublishedDevice::setOutputLatency(std::uint32_t frames) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  // Kept even without a sink, so that a later publish can pass it to the new one.
  outputLatency_ = frames;
  if (sink_) sink_->setPlaybackLatency(frames);
}

std::unique_ptr<UnitStream> PublishedDevice::openStream(const UnitStreamRequest& request) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (request.direction != scope::kOutput || !sink_) return nullptr;
  auto stream = openUnitStream(connection_, request, sinkName());
  if (!stream) return nullptr;
  // Registered only once the stream is open, so a refused stream leaves no client to undo. If the
  // host gives no client the stream is returned all the same, with nothing to detach.
  const auto client = host_.attachExternalClient(identity_.driver, identity_.device, getpid(), "com.brennick.pelorin");
  return std::make_unique<PublishedStream>(std::move(stream), host_,
                                           client ? std::optional<IOClientId>(*client) : std::nullopt);
}

void PublishedDevice::sinkCycle(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept {
  auto& self = *static_cast<PublishedDevice*>(context);
  self.operation(io::kWriteMix, self.identity_.outputStream, interleaved, frames, self.writeSampleTime_, now);
  // Counts the graph's cycles, including those where operation returned early because the driver
  // declined. Relaxed order is enough, as the count publishes no other data.
  self.writeCycles_.fetch_add(1, std::memory_order_relaxed);
}

void PublishedDevice::sourceCycle(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept {
  auto& self = *static_cast<PublishedDevice*>(context);
  // Silence first: operation leaves the buffer untouched when the driver does not read input. 512
  // frames clear 4096 bytes.
  std::memset(interleaved, 0, std::size_t{frames} * 2 * sizeof(float));
  self.operation(io::kReadInput, self.identity_.inputStream, interleaved, frames, self.readSampleTime_, now);
  self.readCycles_.fetch_add(1, std::memory_order_relaxed);
}

void PublishedDevice::operation(std::uint32_t op, ObjectID stream, float* interleaved, std::uint32_t frames,
                                double& sampleTime, HostTime now) noexcept {
  const IOThreadScope onIOThread;
  DriverRef driver = identity_.ref;
  const ObjectID device = identity_.device;
  double zeroSampleTime = 0;
  std::uint64_t zeroHostTime = 0;
  std::uint64_t seed = 0;
  (*driver)->GetZeroTimeStamp(driver, device, 0, &zeroSampleTime, &zeroHostTime, &seed);
  // Both answers are fetched together because the sink and the source share this flag, and
  // whichever cycles first clears it.
  if (askWillDo_) {
    bool inPlace = true;
    (*driver)->WillDoIOOperation(driver, device, 0, io::kReadInput, &willRead_, &inPlace);
    (*driver)->WillDoIOOperation(driver, device, 0, io::kWriteMix, &willWrite_, &inPlace);
    askWillDo_ = false;
  }
  // A declined operation leaves before the sample time and the cycle counter move.
  if (!(op == io::kWriteMix ? willWrite_ : willRead_)) return;
  const IOCycleInfo info{++cycleCounter_, frames, sampleTime, now};
  (*driver)->BeginIOOperation(driver, device, 0, op, frames, &info);
  (*driver)->DoIOOperation(driver, device, stream, 0, op, frames, &info, interleaved, nullptr);
  (*driver)->EndIOOperation(driver, device, 0, op, frames, &info);
  // Advanced after the driver's calls, which see the time of the buffer's first frame: at 1024
  // with 512 frames the driver gets 1024 and the next cycle starts at 1536.
  sampleTime += frames;
}

}  // namespace pelorin::sim::pw
