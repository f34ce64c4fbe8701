#include "OutputRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelorin::audio {

namespace {

// Write heads beyond this (thousands of years of audio) can only come from a
// damaged or hostile header; keeping positions below it keeps every
// conversion between frame counts and doubles exact and defined.
constexpr std::int64_t kMaxPlausibleFrame = std::int64_t{1} << 52;

double nanToZero(double value) { return std::isnan(value) ? 0.0 : value; }

// A sample read from the ring: applications (or anyone with the file) may
// write NaN, infinity or 1e30 there; one would poison the filters' state for
// good, the other keep it ringing far above full scale long after.
float ringSample(float value) {
  return std::isfinite(value) ? std::clamp(value, -OutputRenderer::kRingHeadroom, OutputRenderer::kRingHeadroom)
                              : 0.0f;
}

// What the device plays: full scale at most, and silence for a sample that
// is not a number at all. The ring is writable by anyone, so a finite 1e30
// can arrive from it as well as from a stage that blew up.
float deviceSample(float value) {
  return std::isfinite(value) ? std::clamp(value, -OutputRenderer::kFullScale, OutputRenderer::kFullScale) : 0.0f;
}


// The ring's samples at positions p, p + step, ... by linear interpolation
// between the two frames around each; returns the position after the last.
// The slot follows the frame by the few frames it moves on, instead of a
// division per sample.
PELORIN_LOOP_BODY double readRing(const float* ringSamples, std::uint32_t capacity, double p, double step,
                                  std::uint32_t n, float* left, float* right) noexcept {
  const auto cap = static_cast<std::int64_t>(capacity);
  auto slotOf = [cap](std::int64_t frame) {
    const std::int64_t slot = frame % cap;
    return slot < 0 ? slot + cap : slot;
  };
  double f = std::floor(p);
  auto frame = static_cast<std::int64_t>(f);
  std::int64_t i0 = slotOf(frame);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int64_t i1 = i0 + 1 == cap ? 0 : i0 + 1;
    const auto t = static_cast<float>(p - f);
    left[i] = ringSample(t * ringSamples[2 * i1] + (1 - t) * ringSamples[2 * i0]);
    right[i] = ringSample((1 - t) * ringSamples[2 * i0 + 1] + t * ringSamples[2 * i1 + 1]);
    p += step;
    f = std::floor(p);
    const std::int64_t next = static_cast<std::int64_t>(f);
    const std::int64_t advance = next - frame;
    frame = next;
    if (advance >= 0 && advance < cap) {
      i0 += advance;
      if (i0 >= cap) i0 -= cap;
    } else {
      i0 = slotOf(frame);
    }
  }
  return p;
}

// The last word before the speakers: the volume ramp and the balance, and a
// stage that blew up (or a huge sample it was given) reaches them neither as
// infinity or NaN nor beyond full scale. The ramp is one running sum; taken
// apart from the rest, the products and limits run several samples at a
// time. With measurePeak, also the block's peak before the volume.
PELORIN_LOOP_BODY void writeDevice(const float* left, const float* right, std::uint32_t n, float* out,
                                   OutputRamp& ramp, bool measurePeak, float& peak) noexcept {
  if (measurePeak)
    for (std::uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
  constexpr std::uint32_t kChunk = 64;
  float gain[kChunk];
  for (std::uint32_t from = 0; from < n; from += kChunk) {
    const std::uint32_t m = std::min(kChunk, n - from);
    for (std::uint32_t i = 0; i < m; ++i) gain[i] = ramp.v += ramp.d;
    const float* l = left + from;
    const float* r = right + from;
    float* o = out + 2 * static_cast<std::size_t>(from);
    for (std::uint32_t i = 0; i < m; ++i) {
      o[2 * i] = deviceSample(l[i] * gain[i] * ramp.lg);
      o[2 * i + 1] = deviceSample(r[i] * gain[i] * ramp.rg);
    }
  }
}

PELORIN_WIDE double readRingWide(const float* ringSamples, std::uint32_t capacity, double p, double step,
                                 std::uint32_t n, float* left, float* right) noexcept {
  return readRing(ringSamples, capacity, p, step, n, left, right);
}

double readRingBaseline(const float* ringSamples, std::uint32_t capacity, double p, double step, std::uint32_t n,
                        float* left, float* right) noexcept {
  return readRing(ringSamples, capacity, p, step, n, left, right);
}

PELORIN_WIDE void writeDeviceWide(const float* left, const float* right, std::uint32_t n, float* out,
                                  OutputRamp& ramp, bool measurePeak, float& peak) noexcept {
  writeDevice(left, right, n, out, ramp, measurePeak, peak);
}

void writeDeviceBaseline(const float* left, const float* right, std::uint32_t n, float* out, OutputRamp& ramp,
                         bool measurePeak, float& peak) noexcept {
  writeDevice(left, right, n, out, ramp, measurePeak, peak);
}

}  // namespace

OutputRenderer::OutputRenderer(const RealtimeMirrors& mirrors, EqualizerFilterBank& equalizer)
    : mirrors_(mirrors), equalizer_(equalizer) {}

OutputRenderer::~OutputRenderer() = default;

void OutputRenderer::attachRing(ring::PelorinSharedAudio* ring) {
  shmPtr_ = ring;
  shmBufferPtr_ = ring ? ring->samples : nullptr;
  if (ring) shmReadHead_.store(ring::atomicField(ring->writeHead).load(std::memory_order_acquire));
}

void OutputRenderer::allocateProcBuffer() {
  procBuffer_ = std::make_unique<float[]>(kProcBufferFloats);  // value-initialised: zeros
}

void OutputRenderer::restartFromWriteHead() {
  if (shmPtr_)
    shmReadHead_.store(ring::atomicField(shmPtr_->writeHead).load(std::memory_order_acquire),
                       std::memory_order_relaxed);
  isPrimingOutput_.store(true, std::memory_order_relaxed);
}

std::int64_t OutputRenderer::effectiveCushion(std::uint32_t frames, double factor) {
  const auto needed = static_cast<std::int64_t>(std::ceil(frames * (1.0 + kAsrcMaxAdjust) * factor)) + 2;
  return std::max(kJitterCushionFrames, needed + kCushionMargin);
}

double OutputRenderer::rateFactor(double driverSampleRate) {
  return (driverSampleRate > 8000.0 && driverSampleRate < 400000.0) ? driverSampleRate / kRenderSampleRate : 1.0;
}

bool OutputRenderer::ringHeaderUsable(std::uint32_t capacityWord, std::uint32_t channelWord) {
  const std::uint64_t capacity = capacityWord;
  const std::uint64_t channels = channelWord;
  constexpr std::uint64_t header = offsetof(ring::PelorinSharedAudio, samples);
  return capacity != 0 && channels != 0 && header + capacity * channels * 4 <= ring::kFileSize &&
         header + capacity * 8 <= ring::kFileSize;
}

void OutputRenderer::silence(sim::AudioBufferList& buffers) noexcept {
  const std::uint32_t count = std::min(buffers.numberBuffers, sim::AudioBufferList::kMaxBuffers);
  for (std::uint32_t b = 0; b < count; ++b)
    if (buffers.buffers[b].data) std::memset(buffers.buffers[b].data, 0, buffers.buffers[b].dataByteSize);
}

sim::Status OutputRenderer::render(const sim::AudioTimeStamp* timeStamp, std::uint32_t frames,
                                   sim::AudioBufferList* buffers) noexcept {
  if (!buffers) return sim::status::kOk;
  // Every early way out plays silence: the unit's buffers may hold the
  // previous block, which would otherwise repeat as a buzz.
  if (!shmPtr_ || !procBuffer_ || !shmBufferPtr_ || buffers->numberBuffers == 0 || !buffers->buffers[0].data) {
    silence(*buffers);
    return sim::status::kOk;
  }
  ring::PelorinSharedAudio& ring = *shmPtr_;
  const std::uint32_t capacity = ring::atomicField(ring.capacity).load(std::memory_order_relaxed);
  const std::uint32_t channels = ring::atomicField(ring.channelCount).load(std::memory_order_relaxed);
  if (ring::atomicField(ring.ready).load(std::memory_order_relaxed) == 0 || !ringHeaderUsable(capacity, channels) ||
      buffers->buffers[0].dataByteSize / 8 < frames) {
    silence(*buffers);
    return sim::status::kOk;
  }

  // Clamped here too: the published values are not bounded by their setters.
  const double volume = nanToZero(mirrors_.audioVolume.load(std::memory_order_relaxed));
  const double maxVolume = nanToZero(mirrors_.audioMaxVolume.load(std::memory_order_relaxed));
  const double balance =
      std::clamp(nanToZero(mirrors_.audioBalance.load(std::memory_order_relaxed)), -1.0, 1.0);
  const bool muted = mirrors_.audioMuted.load(std::memory_order_relaxed);
  const float target = muted ? 0.0f : static_cast<float>(std::clamp(std::min(maxVolume, volume), 0.0, 1.5));

  OutputRamp ramp{smoothedVolume_, 0.0f, std::min(1.0f - static_cast<float>(balance), 1.0f),
            std::min(1.0f + static_cast<float>(balance), 1.0f)};
  if (frames >= 2)
    ramp.d = (target - smoothedVolume_) / static_cast<float>(frames);
  else if (frames == 1)
    ramp.d = target - smoothedVolume_;

  double step = 0;
  if (!positionBlock(frames, capacity, step)) {
    silence(*buffers);
    return sim::status::kOk;
  }

  const sim::AudioTimeStamp stamp = timeStamp ? *timeStamp : sim::AudioTimeStamp{};
  auto* out = static_cast<float*>(buffers->buffers[0].data);
  float peak = 0.0f;
  // Blocks longer than the work buffer are processed in slices that continue
  // one another: one read position, one ratio and one volume ramp per block.
  for (std::uint32_t offset = 0; offset < frames; offset += kMaxSliceFrames) {
    const std::uint32_t n = std::min(frames - offset, kMaxSliceFrames);
    sim::AudioTimeStamp sliceStamp = stamp;
    sliceStamp.sampleTime += offset;
    processSlice(sliceStamp, n, capacity, step, out + 2 * static_cast<std::size_t>(offset), ramp, peak);
  }

  if (outputCbCount_ % 8 == 0)
    outputPeak_.store(outputPeak_.load(std::memory_order_relaxed) * 0.7f + peak * 0.3f, std::memory_order_relaxed);
  smoothedVolume_ = target;
  ++outputCbCount_;
  return sim::status::kOk;
}

bool OutputRenderer::positionBlock(std::uint32_t n, std::uint32_t capacity, double& step) noexcept {
  ring::PelorinSharedAudio& ring = *shmPtr_;
  const std::int64_t w = ring::atomicField(ring.writeHead).load(std::memory_order_acquire);
  if (w > kMaxPlausibleFrame || w < -kMaxPlausibleFrame) return false;

  const double factor = rateFactor(driverSampleRate_.load(std::memory_order_relaxed));
  const double c = static_cast<double>(effectiveCushion(n, factor));
  // Frames further behind the write head than this may already have been
  // overwritten by the time the block reads them (the writer keeps going
  // while we read).
  const double oldestReadable = static_cast<double>(capacity) - static_cast<double>(kCushionMargin);
  // A block this large can never be served from this ring without reading
  // slots being overwritten: silence rather than garbage.
  if (c > oldestReadable) return false;
  if (isPrimingOutput_.load(std::memory_order_relaxed)) {
    const std::int64_t readHead = shmReadHead_.load(std::memory_order_relaxed);
    // The driver restarted its write head (reload, server restart) while we
    // were idle: wait for a cushion from the new head, not the old one.
    if (w < readHead) shmReadHead_.store(w, std::memory_order_relaxed);
    const double backlog = static_cast<double>(w) - static_cast<double>(std::min(readHead, w));
    if (backlog < c) return false;
    isPrimingOutput_.store(false, std::memory_order_relaxed);
    shmReadPos_ = static_cast<double>(w) - c;
  }

  double avail = static_cast<double>(w) - shmReadPos_;
  const bool resync = avail > 3 * c + n || avail > oldestReadable || avail < 0;
  if (resync) avail = c;
  if (n * (1.0 + kAsrcMaxAdjust) * factor + 2 > avail) {
    isPrimingOutput_.store(true, std::memory_order_relaxed);
    shmReadHead_.store(w, std::memory_order_relaxed);
    return false;
  }
  if (resync) shmReadPos_ = static_cast<double>(w) - c;

  step = std::clamp(((avail - c) / c * kAsrcGain + 1.0) * factor, (1.0 - kAsrcMaxAdjust) * factor,
                    (1.0 + kAsrcMaxAdjust) * factor);
  lastStep_ = step;
  return true;
}

void OutputRenderer::processSlice(const sim::AudioTimeStamp& timeStamp, std::uint32_t n, std::uint32_t capacity,
                                  double step, float* out, OutputRamp& ramp, float& peak) noexcept {
  float* left = procBuffer_.get();
  float* right = left + n;
  const bool measurePeak = outputCbCount_ % 8 == 0;
  if (wide_) {
    shmReadPos_ = readRingWide(shmBufferPtr_, capacity, shmReadPos_, step, n, left, right);
    shmReadHead_.store(static_cast<std::int64_t>(shmReadPos_), std::memory_order_relaxed);
    runStages(timeStamp, n, left, right);
    writeDeviceWide(left, right, n, out, ramp, measurePeak, peak);
  } else {
    shmReadPos_ = readRingBaseline(shmBufferPtr_, capacity, shmReadPos_, step, n, left, right);
    shmReadHead_.store(static_cast<std::int64_t>(shmReadPos_), std::memory_order_relaxed);
    runStages(timeStamp, n, left, right);
    writeDeviceBaseline(left, right, n, out, ramp, measurePeak, peak);
  }
  if (SpectrumStage* spectrum = spectrum_.load(std::memory_order_acquire)) spectrum->process(left, n);
}

bool OutputRenderer::useWideVectors(bool wide) noexcept {
  wide_ = wide && processorHasWideVectors();
  return wide_;
}

void OutputRenderer::runStages(const sim::AudioTimeStamp& timeStamp, std::uint32_t n, float* left,
                               float* right) noexcept {
  LiveStemBuffers* stems = stems_.load(std::memory_order_acquire);
  if (stems && mirrors_.audioStemEnabled.load(std::memory_order_relaxed)) {
    stems->appendInput(left, right, n);
    // Once stems have flowed, a shortfall is silence: switching back to the
    // dry signal for a block would be heard as a jump.
    if (!stems->readStems(left, right, n) && n > 0 && stems->everHadStems()) {
      std::memset(left, 0, sizeof(float) * n);
      std::memset(right, 0, sizeof(float) * n);
    }
  }

  equalizer_.process(left, n, 2);

  ReverbRenderStage* reverb = reverb_.load(std::memory_order_acquire);
  if (reverb && mirrors_.audioSpatialEnabled.load(std::memory_order_relaxed)) {
    reverbInputCtx_ = {left, right, n};
    reverbABL_.numberBuffers = 2;
    reverbABL_.buffers[0] = {1, 4 * n, left};
    reverbABL_.buffers[1] = {1, 4 * n, right};
    reverb->render(timeStamp, reverbInputCtx_, reverbABL_);
  }

  if (EffectChainStage* effects = effects_.load(std::memory_order_acquire)) effects->process(left, right, n);
}

}  // namespace pelorin::audio
