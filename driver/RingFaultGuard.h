#pragma once
// Keeps a shortened ring file from killing the audio server. (The program
// has its own copy of this guard: the two deliverables share no code.) The ring files are
// shared with another user's process and writable by any local user, so
// anyone can truncate one under our mapping; the next access to a page past
// the new end raises SIGBUS. The guard's handler, when the faulting address
// lies in a watched mapping, maps anonymous zero pages over that whole
// mapping, flags it broken and returns, so the access is retried and reads
// (or writes) zeros. Any other SIGBUS goes to the handler that was installed
// before, so that several guards (or a sanitizer) in one process all keep
// working.
//
// The owner of a mapping polls broken() outside the real-time thread, logs,
// and maps the file again over the same address once it is whole.
#include <cstddef>

namespace pelorin::driver {

class RingFaultGuard {
 public:
  static constexpr int kMaxMappings = 8;

  // Watches [base, base + length), mapped with protection `prot`. Installs
  // the handler on first use. False when the table is full (the mapping is
  // then unguarded, as it was before).
  static bool watch(void* base, std::size_t length, int prot);
  // Stops watching; call before unmapping.
  static void unwatch(void* base);
  // Whether a fault replaced the mapping at `base` with zero pages.
  static bool broken(const void* base);
  static void clearBroken(const void* base);
  // Puts back the handler that was there before, when ours is still the one
  // installed: the library is about to be unloaded and its code with it.
  static void uninstall();
};

}  // namespace pelorin::driver
