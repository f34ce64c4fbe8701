/*
 * Wraps PipeWire's global calls; concurrent first callers wait until pw_init() has finished.
 */
#include "PipeWire.h"

#include <pipewire/pipewire.h>

#include <mutex>

namespace pelorin::pipewire {

void ensureInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

std::string libraryVersion() { return pw_get_library_version(); }

}  // namespace pelorin::pipewire
