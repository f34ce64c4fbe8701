#pragma once
// Layout of the two shared-memory ring files between the driver and the
// program. Both deliverables include this header and nothing else of each
// other. Declarations only: every field is reached through std::atomic_ref
// (write heads with release/acquire, the other counters relaxed).
//
// Both files are outside input for both processes: check capacity and
// channelCount against the file size before indexing with them. Where they
// live is RingFolder.h's to say.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pelorin::ring {

inline constexpr std::uint32_t kCapacity = 65536;  // frames
inline constexpr std::uint32_t kChannelCount = 2;
inline constexpr std::uint32_t kInitialSampleRate = 48000;
inline constexpr std::size_t kFileSize = 524320;  // bytes

// "pelorin_audio.shm": written by the driver's write-mix, read by the
// program's render callback.
struct PelorinSharedAudio {
  std::int64_t writeHead;          // frames ever written; driver only
  std::uint32_t capacity;          // 65536
  std::uint32_t channelCount;      // 2
  std::uint32_t sampleRate;        // the device's nominal rate
  std::uint32_t ready;             // non-zero once initialised
  std::uint32_t reportedLatency;   // frames; written by the program
  float samples[kCapacity * kChannelCount];  // interleaved
};

// "pelorin_mic.shm": written by the program, read by the driver's
// read-input, which counts every read in readCycles.
struct PelorinSharedMic {
  std::int64_t writeHead;      // frames ever written; program only
  std::uint32_t capacity;
  std::uint32_t channelCount;
  std::uint32_t sampleRate;    // 48000, never updated
  std::uint32_t ready;
  std::int64_t readCycles;     // input reads served; driver only
  float samples[kCapacity * kChannelCount];  // the same mono sample in every channel
};

static_assert(offsetof(PelorinSharedAudio, writeHead) == 0);
static_assert(offsetof(PelorinSharedAudio, capacity) == 8);
static_assert(offsetof(PelorinSharedAudio, channelCount) == 12);
static_assert(offsetof(PelorinSharedAudio, sampleRate) == 16);
static_assert(offsetof(PelorinSharedAudio, ready) == 20);
static_assert(offsetof(PelorinSharedAudio, reportedLatency) == 24);
static_assert(offsetof(PelorinSharedAudio, samples) == 28);
static_assert(sizeof(PelorinSharedAudio) == kFileSize);

static_assert(offsetof(PelorinSharedMic, writeHead) == 0);
static_assert(offsetof(PelorinSharedMic, capacity) == 8);
static_assert(offsetof(PelorinSharedMic, channelCount) == 12);
static_assert(offsetof(PelorinSharedMic, sampleRate) == 16);
static_assert(offsetof(PelorinSharedMic, ready) == 20);
static_assert(offsetof(PelorinSharedMic, readCycles) == 24);
static_assert(offsetof(PelorinSharedMic, samples) == 32);
static_assert(sizeof(PelorinSharedMic) == kFileSize);

static_assert(std::atomic_ref<std::int64_t>::required_alignment <= 8);
static_assert(std::atomic_ref<std::uint32_t>::required_alignment <= 4);

// Atomic views of header words (the file is mapped at a page boundary, so
// every field above is naturally aligned).
template <typename T>
inline std::atomic_ref<T> atomicField(T& field) {
  return std::atomic_ref<T>(field);
}

}  // namespace pelorin::ring
