#pragma once
// The PipeWire client library, initialised once per process, and what a
// program may ask of it before it connects anywhere.
#include <string>

namespace pelorin::pipewire {

// pw_init() once for the process; safe from any thread, any number of times.
void ensureInitialized();

// The version of the client library this program runs with ("0.3.65").
std::string libraryVersion();

}  // namespace pelorin::pipewire
