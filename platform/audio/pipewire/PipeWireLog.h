#pragma once
// The log category of everything this backend says.
#include "log/Logger.h"

namespace pelorin::sim::pw {

inline const log::Logger& pipewireLog() {
  static const log::Logger log("PipeWire");
  return log;
}

}  // namespace pelorin::sim::pw
