#pragma once
// One background thread that runs tasks in the order they were given. The
// destructor runs what is queued, then joins.
#include "queue/DispatchQueue.h"

namespace pelorin::audio {

class SerialWorker : public DispatchQueue {
 public:
  SerialWorker() : DispatchQueue("com.brennick.pelorin.serialWorker") {}
};

}  // namespace pelorin::audio
