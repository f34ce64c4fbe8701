/*
 * Catches SIGBUS on watched mappings and puts zero pages in their place, so that the faulting
 * access can be retried. A fixed table of slots links the two sides: watch and unwatch change it
 * under a mutex, while the handler and the broken-flag calls read it through atomics alone. A
 * slot's base is its key and is published last. Faults that match no slot, or that cannot be
 * repaired, go on to the handler saved at install time.
 */
#include "RingFaultGuard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pelorin::driver {
namespace {

// A base of 0 marks a free slot; the other fields count only while base is set.
struct Slot {
  std::atomic<std::uintptr_t> base{0};
  std::atomic<std::size_t> length{0};
  std::atomic<int> prot{0};
  std::atomic<bool> broken{false};
};

Slot gSlots[RingFaultGuard::kMaxMappings];
// Filled by install() and read by passOn() without the lock, which a signal handler must not take.
struct sigaction gPrevious{};
// Serialises installing, watch and unwatch (never taken in the handler).
// No std::call_once: it would pull in the dynamic loader for its TLS.
std::mutex gTableLock;
bool gHandlerInstalled = false;  // under gTableLock

Slot* slotFor(std::uintptr_t address) {
  for (Slot& slot : gSlots) {
    const std::uintptr_t base = slot.base.load(std::memory_order_acquire);
    // Subtracting instead of computing base + length avoids overflow at the top of the address
    // space. With base 0x1000 and length 0x100, 0x10FF matches and 0x1100 does not.
    if (base != 0 && address >= base && address - base < slot.length.load(std::memory_order_relaxed)) return &slot;
  }
  return nullptr;
}

void passOn(int sig, siginfo_t* info, void* context) {
  if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction) {
    gPrevious.sa_sigaction(sig, info, context);
    return;
  }
  // SIG_DFL and SIG_IGN are markers, not functions, and must not be called. An ignored SIGBUS is
  // also given the default action below.
  if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
    return;
  }
  // The default action: the fault happens again on return and ends the
  // process as if no guard had been here (raise covers a sent signal).
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Only async-signal-safe calls: atomics and mmap.
void onBusError(int sig, siginfo_t* info, void* context) {
  Slot* slot = info ? slotFor(reinterpret_cast<std::uintptr_t>(info->si_addr)) : nullptr;
  if (slot) {
    void* base = reinterpret_cast<void*>(slot->base.load(std::memory_order_acquire));
    const int prot = slot->prot.load(std::memory_order_relaxed);
    if (::mmap(base, slot->length.load(std::memory_order_relaxed), prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) != MAP_FAILED) {
      // Set only once the zero pages are in place; if mmap fails, the fault is passed on like a
      // foreign one.
      slot->broken.store(true, std::memory_order_release);
      return;
    }
  }
  passOn(sig, info, context);
}

void install() {
  struct sigaction action{};
  action.sa_sigaction = onBusError;
  // SA_SIGINFO delivers the faulting address the slot search needs; SA_ONSTACK uses the thread's
  // alternate signal stack if it has one.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &gPrevious);
}

}  // namespace

bool RingFaultGuard::watch(void* base, std::size_t length, int prot) {
  std::lock_guard lock(gTableLock);
  if (!gHandlerInstalled) {
    install();
    gHandlerInstalled = true;
  }
  for (Slot& slot : gSlots) {
    if (slot.base.load(std::memory_order_relaxed) != 0) continue;
    // Length and protection go in before base, whose release store pairs with the acquire in
    // slotFor: a handler that sees the base also sees the fields that belong to it.
    slot.length.store(length, std::memory_order_relaxed);
    slot.prot.store(prot, std::memory_order_relaxed);
    slot.broken.store(false, std::memory_order_relaxed);
    slot.base.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
    return true;
  }
  return false;
}

// Clearing base alone frees the slot for the next watch; an unknown address changes nothing.
void RingFaultGuard::unwatch(void* base) {
  std::lock_guard lock(gTableLock);
  for (Slot& slot : gSlots)
    if (slot.base.load(std::memory_order_relaxed) == reinterpret_cast<std::uintptr_t>(base))
      slot.base.store(0, std::memory_order_release);
}

// Also false for an address that is not watched.
bool RingFaultGuard::broken(const void* base) {
  Slot* slot = slotFor(reinterpret_cast<std::uintptr_t>(base));
  return slot && slot->broken.load(std::memory_order_acquire);
}

void RingFaultGuard::clearBroken(const void* base) {
  if (Slot* slot = slotFor(reinterpret_cast<std::uintptr_t>(base))) slot->broken.store(false, std::memory_order_release);
}

}  // namespace pelorin::driver

namespace pelorin::driver {

void RingFaultGuard::uninstall() {
  std::lock_guard lock(gTableLock);
  if (!gHandlerInstalled) return;
  gHandlerInstalled = false;
  struct sigaction current{};
  // Restores the old handler only if ours is still current; otherwise a handler installed later
  // would be thrown out.
  if (::sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
      current.sa_sigaction == onBusError)
    ::sigaction(SIGBUS, &gPrevious, nullptr);
}

}  // namespace pelorin::driver
