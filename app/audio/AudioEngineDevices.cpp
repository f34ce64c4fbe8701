// The engine's view of the devices: the offered outputs and inputs, the real
// output device and the system default output.
#include <array>
#include <chrono>

#include "AudioEngine.h"
#include "hal/PropertyAccess.h"

namespace pelorin::audio {

using namespace std::chrono_literals;
using sim::AudioObjectID;

namespace {

// Each entry must be lower case, because it is sought inside the lowercased device name:
// "Microsoft Teams Audio" becomes "microsoft teams audio" and matches the first part. The array
// size must equal the number of entries. A larger size leaves null pointers at the end, which turn
// into empty strings, and every name contains an empty string.
constexpr std::array<const char*, 9> kExcludedNameParts = {
    "microsoft teams", "zoom", "webex", "discord", "blackhole", "soundflower", "loopback", "virtual", "aggregate"};

sim::PropertyAddress address(FourCC selector, FourCC scope = sim::scope::kGlobal, std::uint32_t element = 0) {
  return {selector, scope, element};
}

}  // namespace

// Takes the first device in list order whose UID matches. A device list that cannot be read and a
// list without the virtual device both give nullopt, so a caller cannot tell them apart.
std::optional<AudioObjectID> AudioEngine::findVirtualDevice() const {
  const auto devices = sim::getArrayProperty<AudioObjectID>(system_, sim::kSystemObject, address(sim::selector::kDeviceList));
  if (!devices) return std::nullopt;
  for (AudioObjectID device : *devices)
    if (isVirtualDevice(device)) return device;
  return std::nullopt;
}

// An unreadable UID is an empty optional, which never equals the string, so such a device counts
// as not virtual.
bool AudioEngine::isVirtualDevice(AudioObjectID device) const {
  return sim::getStringProperty(system_, device, address(sim::selector::kDeviceUID)) ==
         std::string(kVirtualDeviceUID);
}

// Device 0, a failed read and an empty UID all give nullopt, so a UID that is returned is never
// empty.
std::optional<QString> AudioEngine::deviceUID(AudioObjectID device) const {
  if (device == 0) return std::nullopt;
  const auto uid = sim::getStringProperty(system_, device, address(sim::selector::kDeviceUID));
  if (!uid || uid->empty()) return std::nullopt;
  return QString::fromStdString(*uid);
}

// A failed read gives an empty name instead of an error, so callers can log or search the result
// without a check.
QString AudioEngine::deviceName(AudioObjectID device) const {
  return QString::fromStdString(sim::getStringProperty(system_, device, address(sim::selector::kName)).value_or(""));
}

bool AudioEngine::isExcludedOutputDevice(AudioObjectID device) const {
  const QString name = deviceName(device).toLower();
  for (const char* part : kExcludedNameParts)
    if (name.contains(QString::fromUtf8(part))) return true;
  // The transport type catches virtual devices whose name holds none of the parts. If it cannot be
  // read, the name alone decides and the device stays on offer.
  const auto transport = sim::getProperty<FourCC>(system_, device, address(sim::selector::kTransportType));
  return transport && *transport == sim::transport::kVirtual;
}

void AudioEngine::refreshOutputDevices() {
  const auto devices = sim::getArrayProperty<AudioObjectID>(system_, sim::kSystemObject, address(sim::selector::kDeviceList));
  // A failed read keeps the previous list; only a list that was read, even an empty one, replaces
  // it.
  if (!devices) return;
  QList<quint32> outputs;
  for (AudioObjectID device : *devices) {
    // A device without output buffers can only record, so it is not an output.
    if (system_.streamBufferCount(device, sim::scope::kOutput) == 0) continue;
    if (isVirtualDevice(device) || isExcludedOutputDevice(device)) continue;
    outputs.push_back(device);
  }
  setOutputDevices(outputs);
  // Fills in a selection only where there is none. A nonzero selection is left alone here, even
  // when the new list does not hold it.
  if (selectedOutputDeviceID_ == 0 && !outputDevices_.isEmpty()) setSelectedOutputDeviceID(outputDevices_.front());
}

std::optional<AudioObjectID> AudioEngine::defaultInputDevice() const {
  const auto device = sim::getProperty<AudioObjectID>(system_, sim::kSystemObject, address(sim::selector::kDefaultInput));
  // Membership in inputDevices_ filters out the virtual device when it is the system default
  // input, since refreshInputDevices leaves it out of that list. The result is therefore only as
  // fresh as the last refresh.
  if (!device || *device == 0 || !inputDevices_.contains(*device)) return std::nullopt;
  return *device;
}

void AudioEngine::refreshInputDevices() {
  const auto devices = sim::getArrayProperty<AudioObjectID>(system_, sim::kSystemObject, address(sim::selector::kDeviceList));
  if (!devices) return;
  QList<quint32> inputs;
  for (AudioObjectID device : *devices)
    if (system_.streamBufferCount(device, sim::scope::kInput) > 0 && !isVirtualDevice(device)) inputs.push_back(device);
  // The list must be set before the fallback is chosen, because defaultInputDevice checks against
  // it.
  setInputDevices(inputs);
  if (selectedInputDeviceID_ != 0 && inputDevices_.contains(selectedInputDeviceID_)) return;
  const auto fallback = defaultInputDevice();
  // Order of choice: the system default, the first input, then 0 for none. With inputs 40 and 61
  // and a vanished selection 57, a default of 61 selects 61, while a default that is the virtual
  // device selects 40.
  setSelectedInputDeviceID(fallback ? *fallback : (inputDevices_.isEmpty() ? 0 : inputDevices_.front()));
}

void AudioEngine::setSystemDefaultOutput(AudioObjectID device) {
  // "No device" is never a default output; and the virtual device becomes
  // the default only while the engine plays what lands in it.
  if (device == 0) return;
  if (device == pelorinDeviceID_ && !isRunning_) return;
  const sim::Status s = sim::setProperty(system_, sim::kSystemObject, address(sim::selector::kDefaultOutput), device);
  log_.info("setSystemDefaultOutput(%u): %d", device, s);
  // Set only after a write that succeeded, so a refused write does not count as having taken the
  // default.
  if (device == pelorinDeviceID_ && s == sim::status::kOk) tookDefaultOutput_ = true;
}

void AudioEngine::setRealOutputVolume(AudioObjectID device, float value) {
  if (sim::setProperty(system_, device, address(sim::selector::kVirtualMainVolume, sim::scope::kOutput), value) ==
      sim::status::kOk) {
    log_.info("Set real output device %u volume to %f", device, value);
  } else {
    // Without a settable main volume the value goes to channels 1 and 2 one by one. Their status
    // is not checked, so the log line below reports the attempt.
    for (std::uint32_t element : {1u, 2u})
      sim::setProperty(system_, device, address(sim::selector::kVolumeScalar, sim::scope::kOutput, element), value);
    log_.info("Set real output device %u per-channel volume to %f", device, value);
  }
  // A device may expose its mute on the main element or per channel, and in either scope, so all
  // six combinations are tried and only the settable ones are cleared.
  for (FourCC scope : {sim::scope::kOutput, sim::scope::kGlobal}) {
    for (std::uint32_t element : {0u, 1u, 2u}) {
      bool settable = false;
      const auto where = address(sim::selector::kMute, scope, element);
      if (system_.isPropertySettable(device, where, settable) == sim::status::kOk && settable)
        sim::setProperty(system_, device, where, std::uint32_t{0});
    }
  }
}

void AudioEngine::switchOutputDevice(AudioObjectID device) {
  // Playing into the virtual device would feed the engine its own output. Device 0 passes even
  // when pelorinDeviceID_ is also 0, so the real output can still be cleared.
  if (device == pelorinDeviceID_ && device != 0) return;
  setRealOutputDeviceID(device);
  if (outputAU_) {
    restartOutputUnit(device, "device switch");
    setRealOutputVolume(device, 1.0f);
    watchOutputSampleRate(device);
    log_.info("Output AUHAL switched to device %u - %s", device, deviceName(device).toUtf8().constData());
  }
  // Asks for the virtual device as default again after the switch; the call does nothing while
  // that device is unknown or the engine is not running.
  setSystemDefaultOutput(pelorinDeviceID_);
  reportLatency();
  afterDelay(1s, [this] { reportLatency(); });
}

// True tells the caller to leave the unit alone. Any other stop status, errors included, gives
// false and lets the caller go on.
bool AudioEngine::outputRenderLetGo(sim::Status stopped, const char* reason) {
  if (stopped != sim::HalUnit::kBlockDidNotReturn) return false;
  // The render thread is inside a block that never returned (an effect unit
  // hung in its render). The unit, the renderer and the effect chain stay
  // as they are for it, and the output stays silent.
  log_.error("The output render thread did not return (%s): an effect unit does not return; the output stays "
             "stopped until the program starts again",
             reason);
  return true;
}

// Moves the unit to the device by stop, uninitialize, set device, initialize and start, in that
// order. Apart from a render block that did not return, a failing step is logged and the next one
// still runs.
void AudioEngine::restartOutputUnit(AudioObjectID device, const char* reason) {
  if (!outputAU_) return;
  // Held in a local because the log calls below use the pointer into its bytes.
  const QByteArray name = deviceName(device).toUtf8();
  sim::Status s = outputAU_->stop();
  if (outputRenderLetGo(s, reason)) return;
  if (s != sim::status::kOk)
    log_.error("AudioOutputUnitStop failed (%s) for %u - %s: %d", reason, device, name.constData(), s);
  s = outputAU_->uninitialize();
  if (s != sim::status::kOk)
    log_.error("AudioUnitUninitialize failed (%s) for %u - %s: %d", reason, device, name.constData(), s);
  s = outputAU_->setCurrentDevice(device);
  if (s != sim::status::kOk)
    log_.error("Failed to set CurrentDevice to %u - %s (%s): %d", device, name.constData(), reason, s);
  s = outputAU_->initialize();
  if (s != sim::status::kOk)
    log_.error("AudioUnitInitialize failed (%s) for %u - %s: %d", reason, device, name.constData(), s);
  // Done before the start, so that the first render after the switch already begins from the new
  // position or priming state.
  if (ring_)
    renderer_.restartFromWriteHead();
  else
    renderer_.setPriming();
  s = outputAU_->start();
  if (s != sim::status::kOk)
    log_.error("AudioOutputUnitStart failed (%s) for %u - %s: %d", reason, device, name.constData(), s);
}

}  // namespace pelorin::audio
