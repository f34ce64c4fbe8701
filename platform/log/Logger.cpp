/*
 * Formats log messages and passes them to one process-wide sink by two routes. Ordinary calls
 * format into a string and write to the sink at once, on the caller's thread. Real-time calls
 * claim a slot in a fixed ring, format into it and publish it; the records reach the sink when
 * drainRealtime() runs, so they can appear after ordinary records logged later. Something must
 * therefore call drainRealtime() regularly, or the ring fills and further real-time records are
 * only counted.
 */
#include "Logger.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace pelorin::log {
namespace {

class StderrSink : public Sink {
 public:
  void write(const Record& r) override {
    std::fprintf(stderr, "%s [%s] %s: %s\n", r.subsystem.c_str(), r.category.c_str(),
                 r.level == Level::Error ? "error" : "info", r.message.c_str());
  }
};

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Sink>& sinkSlot() {
  static std::shared_ptr<Sink> sink = std::make_shared<StderrSink>();
  return sink;
}

// The sink is copied under the lock but written to outside it, so a slow sink does not hold up
// setSink(), and one replaced meanwhile lives until its write ends. Several threads may be in
// write() at once, so a sink does its own locking.
void writeToSink(const Record& record) {
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = sinkSlot();
  }
  sink->write(record);
}

// Bounded multi-producer ring (Vyukov's sequence-numbered slots).
struct RealtimeSlot {
  // Tells whose turn the slot is. For position p, p means free to fill and p + 1 means filled;
  // draining sets p + 256, free for the next lap. Slot 5 goes 5, 6, 261, and position 261 maps to
  // slot 5 again.
  std::atomic<std::uint64_t> sequence{0};
  Level level = Level::Info;
  char subsystem[32] = {};
  char category[48] = {};
  char message[256] = {};
};

constexpr std::uint64_t kRingSize = 256;

struct RealtimeRing {
  RealtimeRing() {
    for (std::uint64_t i = 0; i < kRingSize; ++i) slots[i].sequence.store(i, std::memory_order_relaxed);
  }
  std::array<RealtimeSlot, kRingSize> slots;
  std::atomic<std::uint64_t> enqueuePos{0};
  std::atomic<std::uint64_t> dequeuePos{0};
  std::atomic<std::uint64_t> dropped{0};
  std::mutex drainMutex;  // one drainer at a time; never taken by producers
};

RealtimeRing& ring() {
  static RealtimeRing r;
  return r;
}

// `size` must be at least 1, or size - 1 wraps around. A 32-byte field keeps 31 bytes and the
// terminator.
void copyTruncated(char* dest, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

void setSink(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(sinkMutex());
  sinkSlot() = sink ? std::move(sink) : std::make_shared<StderrSink>();
}

void drainRealtime() {
  RealtimeRing& r = ring();
  // Held while the sink writes, so a sink must not call drainRealtime() itself.
  std::lock_guard lock(r.drainMutex);
  for (;;) {
    const std::uint64_t pos = r.dequeuePos.load(std::memory_order_relaxed);
    RealtimeSlot& slot = r.slots[pos % kRingSize];
    // Also stops at a slot that is claimed but still being filled. Later slots wait for the next
    // drain even if they are ready, which keeps the order of positions.
    if (slot.sequence.load(std::memory_order_acquire) != pos + 1) return;  // empty
    // Copied out before the slot is released, since a producer may overwrite it right after the
    // next store.
    Record record{slot.level, slot.subsystem, slot.category, slot.message};
    slot.sequence.store(pos + kRingSize, std::memory_order_release);
    r.dequeuePos.store(pos + 1, std::memory_order_relaxed);
    writeToSink(record);
  }
}

std::uint64_t droppedRealtimeRecords() { return ring().dropped.load(std::memory_order_relaxed); }

Logger::Logger(std::string category, std::string subsystem)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::info(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  record(Level::Info, format, args);
  va_end(args);
}

void Logger::error(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  record(Level::Error, format, args);
  va_end(args);
}

void Logger::realtimeInfo(const char* format, ...) const noexcept {
  va_list args;
  va_start(args, format);
  recordRealtime(Level::Info, format, args);
  va_end(args);
}

void Logger::realtimeError(const char* format, ...) const noexcept {
  va_list args;
  va_start(args, format);
  recordRealtime(Level::Error, format, args);
  va_end(args);
}

void Logger::record(Level level, const char* format, va_list args) const {
  // The measuring pass uses up its argument list, so it gets a copy and `args` stays fresh for the
  // second pass.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error gives a negative length and the record is written with an empty message.
  // The length leaves out the terminator, hence the + 1 below: "%d frames" with 12 measures 9 and
  // is given 10 bytes.
  std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
  writeToSink(Record{level, subsystem_, category_, std::move(message)});
}

void Logger::recordRealtime(Level level, const char* format, va_list args) const noexcept {
  RealtimeRing& r = ring();
  std::uint64_t pos = r.enqueuePos.load(std::memory_order_relaxed);
  RealtimeSlot* slot = nullptr;
  for (;;) {
    slot = &r.slots[pos % kRingSize];
    const std::uint64_t seq = slot->sequence.load(std::memory_order_acquire);
    if (seq == pos) {
      // On failure this loads the current position into `pos`, and the loop tries that slot.
      // Relaxed order is enough because the slot's sequence, not this counter, publishes the
      // contents.
      if (r.enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (seq < pos) {
      r.dropped.fetch_add(1, std::memory_order_relaxed);  // full
      return;
    } else {
      // Another producer has already taken this position, so start again from the newest one.
      pos = r.enqueuePos.load(std::memory_order_relaxed);
    }
  }
  slot->level = level;
  copyTruncated(slot->subsystem, sizeof slot->subsystem, subsystem_);
  copyTruncated(slot->category, sizeof slot->category, category_);
  // Formatted now, so pointer arguments need not outlive the call. Text beyond 255 bytes is cut.
  std::vsnprintf(slot->message, sizeof slot->message, format, args);
  // Release order makes the fields above visible to the drainer that reads this value; it has to
  // stay the last write.
  slot->sequence.store(pos + 1, std::memory_order_release);
}

void CaptureSink::write(const Record& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<Record> CaptureSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> CaptureSink::messages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : records_) out.push_back(r.message);
  return out;
}

// Matches a whole message exactly, not a part of one.
bool CaptureSink::contains(const std::string& message) const {
  std::lock_guard lock(mutex_);
  return std::any_of(records_.begin(), records_.end(), [&](const Record& r) { return r.message == message; });
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace pelorin::log
