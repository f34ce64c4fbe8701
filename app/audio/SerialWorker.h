#pragma once
// One background thread that runs tasks in the order they were given. The
// destructor runs what is queued, then joins.
#include "queue/SerialQueue.h"

namespace pelorin::audio {

class SerialWorker : public SerialQueue {
 public:
  SerialWorker() : SerialQueue("com.brennick.pelorin.serialWorker") {}
};

}  // namespace pelorin::audio
