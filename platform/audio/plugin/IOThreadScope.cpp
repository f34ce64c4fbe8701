/*
 * A per-thread flag marks I/O cycles; only the outermost scope clears it, so nested scopes leave
 * it set.
 */
#include "IOThreadScope.h"

namespace pelorin::sim {
namespace {

thread_local bool tInIOCycle = false;

}  // namespace

IOThreadScope::IOThreadScope() noexcept : outer_(!tInIOCycle) { tInIOCycle = true; }

IOThreadScope::~IOThreadScope() {
  if (outer_) tInIOCycle = false;
}

bool IOThreadScope::active() noexcept { return tInIOCycle; }

}  // namespace pelorin::sim
