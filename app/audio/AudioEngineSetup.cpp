// Setting up the output path and reporting its latency to the driver.
#include <chrono>

#include "AudioEngine.h"
#include "RingFolder.h"
#include "hal/PropertyAccess.h"

namespace pelorin::audio {

using namespace std::chrono_literals;

sim::Status AudioEngine::renderOutput(void* refCon, std::uint32_t*, const sim::AudioTimeStamp* timeStamp,
                                      std::uint32_t, std::uint32_t frames, sim::AudioBufferList* data) {
  auto* engine = static_cast<AudioEngine*>(refCon);
  const sim::Status status = engine->renderer_.render(timeStamp, frames, data);
  // What goes to the speakers is also what an audio take records.
  // So is a screen recording's system audio.
  if (data && data->numberBuffers > 0 && data->buffers[0].dataByteSize >= frames * 2 * sizeof(float)) {
    const auto* samples = static_cast<const float*>(data->buffers[0].data);
    engine->recorder_->recordingTap().push(samples, frames);
    // Stamped with when it was rendered, so a screen take puts it under the
    // picture of that moment.
    recording::RecordingTap::RenderStamp stamp;
    if (timeStamp) stamp = {static_cast<std::int64_t>(timeStamp->hostTime), timeStamp->sampleTime};
    engine->screenAudioTap_.push(samples, frames, stamp);
  }
  return status;
}

void AudioEngine::setup() {
  log_.info("Setting up audio engine");
  const auto virtualDevice = findVirtualDevice();
  if (!virtualDevice) {
    log_.error("Pelorin device NOT found!");
    return;
  }
  setPelorinDeviceID(*virtualDevice);
  log_.info("Found Pelorin device: %u", pelorinDeviceID_);

  refreshOutputDevices();
  if (outputDevices_.isEmpty()) {
    log_.error("No real output device found!");
    return;
  }
  setRealOutputDeviceID(outputDevices_.front());
  log_.info("Real output: %u - %s", realOutputDeviceID_, deviceName(realOutputDeviceID_).toUtf8().constData());

  if (!mapOutputRing()) return;
  renderer_.allocateProcBuffer();
  if (!createOutputUnit()) return;

  setSampleRate(kRenderSampleRate);
  equalizer_->setSampleRate(sampleRate_);
  setUpReverb();

  setRunning(true);
  log_.info("Audio engine started - reading from shared memory");
  nowPlaying_->setPelorinDeviceID(pelorinDeviceID_);

  setRealOutputVolume(realOutputDeviceID_, 1.0f);
  setSystemDefaultOutput(pelorinDeviceID_);
  startVirtualDeviceMonitoring(pelorinDeviceID_);
  addSystemListeners();
  watchOutputSampleRate(realOutputDeviceID_);
  watchDriverSampleRate();
  syncVolumeFromDriver(pelorinDeviceID_);
  setupMicCapture();

  startMeterTimer();
  reportLatency();
  afterDelay(1s, [this] { reportLatency(); });
}

bool AudioEngine::mapOutputRing() {
  auto file = SharedRingFile::open(ring::ringFilePath(ring::kOutputRingName),
                                   SharedRingFile::Access::ReadWrite);
  if (!file) {
    log_.error("Failed to open shared memory - is the driver running?");
    return false;
  }
  ring_ = std::move(*file);
  auto* header = static_cast<ring::PelorinSharedAudio*>(ring_->data());
  shmWritePtr_ = header;
  renderer_.attachRing(header);
  log_.info("SHM opened: capacity=%u channels=%u rate=%u ready=%u",
            ring::atomicField(header->capacity).load(std::memory_order_relaxed),
            ring::atomicField(header->channelCount).load(std::memory_order_relaxed),
            ring::atomicField(header->sampleRate).load(std::memory_order_relaxed),
            ring::atomicField(header->ready).load(std::memory_order_relaxed));
  return true;
}

// The ring file was cut short under the mapping: the render path has been
// reading zero pages (silence) since. Map the file again over the same
// address once it is whole; the render thread keeps its pointer.
void AudioEngine::checkOutputRing() {
  if (!ring_ || !ring_->broken()) return;
  const std::string path = ring::ringFilePath(ring::kOutputRingName);
  if (!outputRingBroken_) {
    outputRingBroken_ = true;
    log_.error("SHM: %s was cut short; playing silence until it is whole again", path.c_str());
  }
  if (!ring_->remapInPlace(path)) return;
  outputRingBroken_ = false;
  renderer_.restartFromWriteHead();
  log_.info("SHM: %s mapped again", path.c_str());
}

bool AudioEngine::createOutputUnit() {
  if (!system_.hasComponent(sim::component::kHALOutput)) {
    log_.error("Could not find HALOutput component");
    return false;
  }
  auto unit = system_.newOutputUnit(sim::component::kHALOutput);
  if (!unit) {
    log_.error("Failed to create output AUHAL: %d", unit.error());
    return false;
  }
  outputAU_ = std::move(*unit);

  sim::Status s = outputAU_->setCurrentDevice(realOutputDeviceID_);
  if (s != sim::status::kOk) log_.error("Failed to set output device: %d", s);
  s = outputAU_->setStreamFormat(sim::scope::kInput, 0, sim::StreamFormat::interleavedFloat(kRenderSampleRate, 2));
  if (s != sim::status::kOk) log_.error("Failed to set output format: %d", s);
  s = outputAU_->setRenderCallback(sim::scope::kInput, 0, {&AudioEngine::renderOutput, this});
  if (s != sim::status::kOk) log_.error("Failed to set render callback: %d", s);

  // A unit that does not play ends the set-up here, before the virtual
  // device takes the default output: all sound would go into a ring that
  // nobody plays while the program showed itself running.
  s = outputAU_->initialize();
  if (s != sim::status::kOk) {
    log_.error("Failed to initialize output AUHAL: %d", s);
    outputAU_.reset();
    return false;
  }
  s = outputAU_->start();
  if (s != sim::status::kOk) {
    log_.error("Failed to start output AUHAL: %d", s);
    outputAU_->uninitialize();
    outputAU_.reset();
    return false;
  }
  return true;
}

void AudioEngine::reportLatency() {
  if (pelorinDeviceID_ == 0 || realOutputDeviceID_ == 0) return;
  auto read = [this](FourCC selector) {
    return sim::getProperty<std::uint32_t>(system_, realOutputDeviceID_, {selector, sim::scope::kOutput, 0})
        .value_or(0);
  };
  const std::uint32_t latency = read(sim::selector::kLatency);
  const std::uint32_t safetyOffset = read(sim::selector::kSafetyOffset);
  const std::uint32_t deviceBuffer = read(sim::selector::kBufferFrameSize);
  std::uint32_t unitBuffer = 0;
  if (!outputAU_ || outputAU_->getBufferFrameSize(sim::scope::kGlobal, 0, unitBuffer) != sim::status::kOk ||
      unitBuffer == 0)
    unitBuffer = 512;
  // The cushion the render path actually keeps for blocks of this size.
  const auto cushion = static_cast<std::uint32_t>(
      OutputRenderer::effectiveCushion(unitBuffer, OutputRenderer::rateFactor(renderer_.driverSampleRate())));
  const std::uint32_t total = latency + safetyOffset + deviceBuffer + unitBuffer + cushion;
  if (shmWritePtr_) ring::atomicField(shmWritePtr_->reportedLatency).store(total, std::memory_order_relaxed);
  log_.info("Reported pipeline latency to driver: %u frames (~%f ms)", total, total / 48.0);
}

}  // namespace pelorin::audio
