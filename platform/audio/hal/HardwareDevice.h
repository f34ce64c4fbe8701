#pragma once
// A simulated hardware device (speakers, headphones, a microphone): an audio
// object answering the device properties from its state, with one stream
// object per direction. Tests change its state the way a user or the
// hardware would (rename it, change its rate, unplug it) and every change
// notifies the property listeners as the platform does.
//
// The output unit reads the rate, buffer size, clock error and sink on its
// I/O thread: those are atomics or fixed at creation.
//
// A device of a real audio server has a ServerDevice: what a client sets
// (volume, mute) is asked of the server, whose answer comes back through the
// same setters a test uses, and units run on the server's streams.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AudioObjectTable.h"
#include "HardwareDeviceConfig.h"
#include "OutputSink.h"
#include "PropertyObject.h"
#include "ServerDevice.h"

namespace pelorin::sim {

class HardwareDevice : public PropertyObject, public std::enable_shared_from_this<HardwareDevice> {
 public:
  // Selector of the hog-mode owner (the process id that owns the device, -1 when free).
  static constexpr FourCC kHogMode = fourcc("oink");

  // Creates the device and its streams and adds them to `table`, which must
  // outlive the device's registration (see unregister()).
  static std::shared_ptr<HardwareDevice> create(HardwareDeviceConfig config, AudioObjectTable& table,
                                                std::shared_ptr<OutputSink> sink,
                                                std::shared_ptr<ServerDevice> server = nullptr);
  // Removes the device and its streams from the table.
  void unregister();

  AudioObjectID id() const { return id_; }
  std::uint32_t outputChannels() const { return outputChannels_; }
  std::uint32_t inputChannels() const { return inputChannels_; }
  bool hasScope(FourCC scope) const;
  const std::shared_ptr<OutputSink>& sink() const { return sink_; }
  // The server behind the device; null for simulated hardware.
  const std::shared_ptr<ServerDevice>& server() const { return server_; }
  HardwareDeviceConfig::Source source() const;

  std::string name() const;
  std::string uid() const;
  FourCC transportType() const;
  double nominalSampleRate() const { return nominalRate_.load(std::memory_order_relaxed); }
  std::uint32_t bufferFrameSize() const { return bufferFrames_.load(std::memory_order_relaxed); }
  double clockErrorPpm() const { return clockErrorPpm_.load(std::memory_order_relaxed); }
  std::uint32_t latency() const;
  std::uint32_t safetyOffset() const;
  float volume() const;
  bool muted() const;
  bool isAlive() const { return alive_.load(std::memory_order_relaxed); }
  bool isHoggedByOtherProcess() const { return hogged_.load(std::memory_order_relaxed); }
  bool isRunning() const { return runningUnits_.load(std::memory_order_relaxed) > 0; }
  // What the hardware applies to the sound it plays: 0 when muted, else the volume.
  float outputGain() const { return outputGain_.load(std::memory_order_relaxed); }

  // Changes as a user, the hardware or a test makes them; each notifies.
  void setName(std::string name);
  void setUID(std::string uid);
  void setTransportType(FourCC transport);
  // kIllegalOperation for a rate the device does not offer.
  Status setNominalSampleRate(double rate);
  void setAvailableSampleRates(std::vector<double> rates);
  // kIllegalOperation outside the device's range.
  Status setBufferFrameSize(std::uint32_t frames);
  void setLatency(std::uint32_t frames);
  void setSafetyOffset(std::uint32_t frames);
  Status setVolume(float scalar);  // 0...1; kParameter for NaN
  void setMuted(bool muted);
  void setClockErrorPpm(double ppm);
  void setAlive(bool alive);
  void setHoggedByOtherProcess(bool hogged);

  // The output unit's bookkeeping of the device's running state.
  void unitStarted();
  void unitStopped();

 private:
  HardwareDevice(HardwareDeviceConfig config, AudioObjectTable& table, std::shared_ptr<OutputSink> sink,
                 std::shared_ptr<ServerDevice> server);
  // What a client's set of the volume or mute does.
  Status requestVolume(float scalar);
  void requestMute(bool muted);
  void defineRows();
  void defineStreamRows();
  void defineVolumeRows();
  std::shared_ptr<PropertyObject> makeStream(bool input);
  // Notifies `selector` at every scope the device has (device-wide values).
  void changedEverywhere(FourCC selector);
  void changed(std::vector<PropertyAddress> addresses);
  void updateOutputGain();
  FourCC volumeScope() const { return outputChannels_ > 0 ? scope::kOutput : scope::kInput; }

  AudioObjectTable& table_;
  const std::uint32_t outputChannels_;
  const std::uint32_t inputChannels_;
  const std::shared_ptr<OutputSink> sink_;
  const std::shared_ptr<ServerDevice> server_;
  AudioObjectID id_ = kUnknownObject;
  AudioObjectID outputStream_ = kUnknownObject;
  AudioObjectID inputStream_ = kUnknownObject;

  mutable std::mutex mutex_;
  HardwareDeviceConfig config_;  // name, uid, transport, rates, latency, offset, volume, mute: under mutex_

  std::atomic<double> nominalRate_;
  std::atomic<std::uint32_t> bufferFrames_;
  std::atomic<double> clockErrorPpm_;
  std::atomic<bool> alive_{true};
  std::atomic<bool> hogged_{false};
  std::atomic<int> runningUnits_{0};
  std::atomic<float> outputGain_;
};

}  // namespace pelorin::sim
