#pragma once
// Hands the newest picture from a producer thread to a reader without locks
// or allocation on the producer's side (a triple buffer): the producer fills
// its own slot and swaps it in as the newest; the reader swaps the newest
// out to read it. A reader that comes faster than the producer reads the
// same picture again; a producer that comes faster replaces pictures the
// reader never saw. All slots are allocated up front for one picture size.
#include <atomic>
#include <cstdint>
#include <vector>

namespace pelorin::capture {

class FrameMailbox {
 public:
  struct Slot {
    std::vector<std::uint8_t> bgra;  // width x height x 4, tightly packed
    int width = 0, height = 0;
    std::int64_t presentedNanos = 0;  // CLOCK_MONOTONIC
    std::uint64_t sequence = 0;       // 0: never filled
    int hotX = 0, hotY = 0;           // a cursor image's hot spot
  };

  FrameMailbox(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Producer side (one thread): the slot to fill, then publish() it.
  Slot& writeSlot() { return slots_[back_]; }
  void publish();

  // Reader side (one thread at a time): the newest published slot, or
  // nullptr before the first publish. Valid until the next read().
  const Slot* read();
  // Whether anything was published yet (any thread).
  bool hasPublished() const { return anyPublished_.load(std::memory_order_acquire); }

 private:
  static constexpr std::uint32_t kFresh = 4;
  int width_, height_;
  Slot slots_[3];
  std::uint32_t back_ = 0;               // producer's
  std::uint32_t front_ = 1;              // reader's
  std::atomic<std::uint32_t> middle_{2};  // index, | kFresh once published
  std::uint64_t published_ = 0;          // producer's
  std::atomic<bool> anyPublished_{false};
};

}  // namespace pelorin::capture
