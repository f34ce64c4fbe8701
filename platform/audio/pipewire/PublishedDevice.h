#pragma once
// A device of a loaded driver, published on the server: a sink node where
// applications play (each graph cycle hands the server's mix of them to the
// driver's write-mix) and a source node applications record from (each
// cycle takes the driver's read-input). The driver's I/O cycle runs on the
// server's data thread: zero time stamp, will-do (asked once), begin, the
// operation, end. A unit of this program that plays to the device is linked
// to the sink like any application.
//
// Publishing, withdrawing and opening streams happen on the connection's
// loop thread or under its lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AudioTypes.h"
#include "GraphStream.h"
#include "PluginHost.h"
#include "ServerDevice.h"

namespace pelorin::sim::pw {

class ServerConnection;

struct PublishedIdentity {
  DriverId driver = 0;
  plugin::DriverRef ref = nullptr;
  plugin::ObjectID device = 0;          // the driver's own id
  plugin::ObjectID outputStream = 0;    // 0: the device plays nothing
  plugin::ObjectID inputStream = 0;     // 0: the device records nothing
  AudioObjectID systemId = kUnknownObject;
  std::string name;  // the device's name: the nodes' description
  std::string uid;   // the sink node's name; the source's adds ".input"
  double rate = 48000.0;
  std::uint32_t period = 512;
  std::uint32_t outputLatency = 0;  // frames
};

class PublishedDevice : public ServerDevice {
 public:
  PublishedDevice(ServerConnection& connection, PluginHost& host, PublishedIdentity identity);
  ~PublishedDevice() override;

  // Creates the nodes; false and the reason when the server refuses.
  bool publish(std::string& error);
  void withdraw();
  // A new rate of the driver's device: the nodes' formats follow it.
  void setRate(double rate);
  // What the driver says its output's latency is (the program's pipeline
  // behind the sink): the applications playing to the sink are told.
  void setOutputLatency(std::uint32_t frames);

  const PublishedIdentity& identity() const { return identity_; }
  std::string sinkName() const { return identity_.uid; }
  std::string sourceName() const { return identity_.uid + ".input"; }
  // The server's id of the sink node (0 when not published).
  std::uint32_t sinkNodeId() const { return sink_ ? sink_->nodeId() : 0; }
  bool isPublished() const { return sink_ || source_; }

  // The driver's device has its own volume and mute; nothing to ask here.
  void requestVolume(float) override {}
  void requestMute(bool) override {}
  // A stream that plays to the sink node (output only); while it is open
  // this program is one of the driver's clients.
  std::unique_ptr<UnitStream> openStream(const UnitStreamRequest& request) override;

  // Cycles run so far, for tests.
  std::uint64_t writeCycles() const { return writeCycles_.load(std::memory_order_relaxed); }
  std::uint64_t readCycles() const { return readCycles_.load(std::memory_order_relaxed); }

 private:
  static void sinkCycle(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept;
  static void sourceCycle(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept;
  void operation(std::uint32_t op, plugin::ObjectID stream, float* interleaved, std::uint32_t frames,
                 double& sampleTime, HostTime now) noexcept;
  GraphStreamSpec nodeSpec(bool sink) const;

  ServerConnection& connection_;
  PluginHost& host_;
  const PublishedIdentity identity_;
  std::uint32_t outputLatency_;
  std::unique_ptr<GraphStream> sink_;
  std::unique_ptr<GraphStream> source_;

  // Data thread only (the sink and source run on the one data loop).
  bool askWillDo_ = true;
  bool willRead_ = false;
  bool willWrite_ = false;
  std::uint64_t cycleCounter_ = 0;
  double writeSampleTime_ = 0;
  double readSampleTime_ = 0;
  std::atomic<std::uint64_t> writeCycles_{0};
  std::atomic<std::uint64_t> readCycles_{0};
};

}  // namespace pelorin::sim::pw
