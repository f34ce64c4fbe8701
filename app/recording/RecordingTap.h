#pragma once
// The tap through which the engine's processed output reaches an audio
// take: the render thread pushes each block (interleaved stereo float) into
// a single-producer, single-consumer ring while the tap is armed; the take's
// writer thread pops from it. The render side only copies samples and moves
// an atomic index: no locks, allocation, logging or file I/O. When the
// writer falls behind by the whole ring, the newest frames are dropped and
// counted rather than overwriting unread ones.
//
// The ring is made when a take starts (prepare(), on the thread that starts
// it), never on the render thread: a tap that no take ever used holds no
// memory, and a take at a higher rate gets a larger ring.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelorin::recording {

class RecordingTap {
 public:
  static constexpr int kChannels = 2;
  // What the ring holds at the take's rate: room for a slow disk, or a
  // writer thread starved for seconds by a busy machine.
  static constexpr double kRingSeconds = 4;

  // No ring yet: prepare() makes it. Until then pushes are dropped.
  RecordingTap() = default;
  // A ring of exactly `capacityFrames` frames, for a fixed size.
  explicit RecordingTap(std::size_t capacityFrames);

  // The thread that starts a take, before arming: disarms, makes sure the
  // ring holds kRingSeconds at `sampleRate` (a larger ring is kept), and
  // forgets what is unread. Waits for a push under way to end, so never
  // call it on the render thread.
  void prepare(double sampleRate);

  // Render thread.
  void push(const float* interleaved, std::uint32_t frames) noexcept;
  // Render thread: a mono block, written into both channels.
  void pushMono(const float* mono, std::uint32_t frames) noexcept;

  // Main thread: frames are taken only while armed.
  void setArmed(bool armed) noexcept { armed_.store(armed, std::memory_order_seq_cst); }
  bool isArmed() const noexcept { return armed_.load(std::memory_order_acquire); }

  // Writer thread: up to maxFrames frames into dst; returns the frames taken.
  std::size_t pop(float* dst, std::size_t maxFrames) noexcept;
  // Writer thread, between takes: forgets what is unread.
  void clear() noexcept;

  std::size_t capacityFrames() const { return capacity_; }
  // Frames pushed and not yet popped (any thread).
  std::size_t unreadFrames() const noexcept;
  std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // Render thread: how many of `frames` fit (the rest are counted as
  // dropped), and the write index they start at.
  std::size_t reserve(std::uint32_t frames, std::uint64_t& writeIndex) noexcept;
  // Render thread: brackets a push, so that prepare() knows when the ring
  // is no longer in use. enter() answers whether the tap takes frames.
  bool enterPush() noexcept;
  void leavePush() noexcept { pushing_.store(false, std::memory_order_release); }

  std::size_t capacity_ = 0;
  std::unique_ptr<float[]> samples_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> pushing_{false};
  alignas(64) std::atomic<std::uint64_t> writeIndex_{0};  // frames ever pushed
  alignas(64) std::atomic<std::uint64_t> readIndex_{0};   // frames ever popped
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace pelorin::recording
