#pragma once
// The tap through which the engine's processed output reaches an audio
// take: the render thread pushes each block (interleaved stereo float) into
// a single-producer, single-consumer ring while the tap is armed; the take's
// writer thread pops from it. The render side only copies samples and moves
// an atomic index: no locks, allocation, logging or file I/O. When the
// writer falls behind by the whole ring, the newest frames are dropped and
// counted rather than overwriting unread ones.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelorin::recording {

class RecordingTap {
 public:
  static constexpr int kChannels = 2;
  // Four seconds at 48 kHz: room for a slow disk or a busy writer thread.
  explicit RecordingTap(std::size_t capacityFrames = 4 * 48000);

  // Render thread.
  void push(const float* interleaved, std::uint32_t frames) noexcept;
  // Render thread: a mono block, written into both channels.
  void pushMono(const float* mono, std::uint32_t frames) noexcept;

  // Main thread: frames are taken only while armed.
  void setArmed(bool armed) noexcept { armed_.store(armed, std::memory_order_release); }
  bool isArmed() const noexcept { return armed_.load(std::memory_order_acquire); }

  // Writer thread: up to maxFrames frames into dst; returns the frames taken.
  std::size_t pop(float* dst, std::size_t maxFrames) noexcept;
  // Writer thread, between takes: forgets what is unread.
  void clear() noexcept;

  std::size_t capacityFrames() const { return capacity_; }
  std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // Render thread: how many of `frames` fit (the rest are counted as
  // dropped), and the write index they start at.
  std::size_t reserve(std::uint32_t frames, std::uint64_t& writeIndex) noexcept;

  std::size_t capacity_;
  std::unique_ptr<float[]> samples_;
  std::atomic<bool> armed_{false};
  alignas(64) std::atomic<std::uint64_t> writeIndex_{0};  // frames ever pushed
  alignas(64) std::atomic<std::uint64_t> readIndex_{0};   // frames ever popped
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace pelorin::recording
