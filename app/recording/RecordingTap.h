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
//
// Each push may carry its render stamp (when the block was rendered, and
// where the device's clock stood), kept beside the samples, so a reader can
// tell when each frame played: popBlock() hands frames out one render block
// at a time with that block's stamp.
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
  // Render stamps kept unread: more blocks than the ring holds at the
  // smallest device periods. When they run out a block goes unstamped and
  // counts as following on from the one before.
  static constexpr std::size_t kStampSlots = 8192;

  // When a block was rendered: the host time (nanoseconds on the monotonic
  // clock; 0 when unknown) and the device's sample time (its frames, which
  // jump ahead by the periods the renderer missed).
  struct RenderStamp {
    std::int64_t hostNanos = 0;
    double sampleTime = 0;
  };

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
  void push(const float* interleaved, std::uint32_t frames, RenderStamp stamp) noexcept;
  void push(const float* interleaved, std::uint32_t frames) noexcept { push(interleaved, frames, RenderStamp()); }
  // Render thread: a mono block, written into both channels.
  void pushMono(const float* mono, std::uint32_t frames) noexcept;

  // Main thread: frames are taken only while armed.
  void setArmed(bool armed) noexcept { armed_.store(armed, std::memory_order_seq_cst); }
  bool isArmed() const noexcept { return armed_.load(std::memory_order_acquire); }

  // Writer thread: up to maxFrames frames into dst; returns the frames taken.
  std::size_t pop(float* dst, std::size_t maxFrames) noexcept;
  // Writer thread: like pop(), but the frames taken all come from one
  // render block: `stamp` gets that block's stamp (an empty one when it had
  // none) and `intoBlock` how many of its frames were taken before.
  std::size_t popBlock(float* dst, std::size_t maxFrames, RenderStamp& stamp, std::size_t& intoBlock) noexcept;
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
  // Render thread: records the stamp of the block starting at `frame`.
  void recordStamp(std::uint64_t frame, RenderStamp stamp) noexcept;
  // Reader: moves past the stamps of blocks that start at or before `frame`
  // but the last of them; the first frame index of the next block, or
  // `limit` when no later block is known.
  std::uint64_t settleStamps(std::uint64_t frame, std::uint64_t limit) noexcept;
  std::size_t copyOut(float* dst, std::uint64_t r, std::size_t n) noexcept;

  struct StampSlot {
    std::uint64_t frame = 0;  // the block's first frame index
    RenderStamp stamp;
  };

  std::size_t capacity_ = 0;
  std::unique_ptr<float[]> samples_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> pushing_{false};
  alignas(64) std::atomic<std::uint64_t> writeIndex_{0};  // frames ever pushed
  alignas(64) std::atomic<std::uint64_t> readIndex_{0};   // frames ever popped
  std::atomic<std::uint64_t> dropped_{0};
  std::unique_ptr<StampSlot[]> stamps_;                   // kStampSlots, made by prepare()
  alignas(64) std::atomic<std::uint64_t> stampWrite_{0};  // stamps ever recorded
  alignas(64) std::atomic<std::uint64_t> stampRead_{0};   // the reader's current stamp
};

}  // namespace pelorin::recording
