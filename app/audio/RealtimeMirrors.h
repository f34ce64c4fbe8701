#pragma once
// The engine's real-time mirrors: plain copies of published settings that the
// render and microphone threads read without locking. The main thread writes
// them (change handlers and the meter tick); each is one lock-free word, so a
// block sees either the old or the new value, never a mixture.
#include <atomic>

namespace pelorin::audio {

struct RealtimeMirrors {
  std::atomic<double> audioVolume{1.0};
  std::atomic<bool> audioMuted{false};
  std::atomic<double> audioBalance{0.0};
  std::atomic<double> audioMaxVolume{1.0};
  std::atomic<double> audioMicVolume{1.0};
  std::atomic<bool> audioStemEnabled{false};
  std::atomic<bool> audioSpatialEnabled{false};

  static_assert(std::atomic<double>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace pelorin::audio
