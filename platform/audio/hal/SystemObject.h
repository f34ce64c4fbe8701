#pragma once
// The system object (id 1): the device list, the default output and input
// roles and UID lookup, answered from the audio system's state.
#include "PropertyObject.h"

namespace pelorin::sim {

class AudioSystem;

class SystemObject : public PropertyObject {
 public:
  explicit SystemObject(AudioSystem& system);
};

}  // namespace pelorin::sim
