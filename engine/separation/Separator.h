#pragma once
// Turns one song into six stem buffers. Implementations may be shared by
// several threads at once.
#include <functional>
#include <utility>
#include <vector>

#include "AudioBuffer.h"
#include "Error.h"
#include "Stem.h"

namespace veltrum {

// Six (stem, buffer) pairs in kStems order.
using StemBuffers = std::vector<std::pair<Stem, AudioBuffer>>;

// Called on the separating thread with values in (0, 1]; the last call is 1.0.
using ProgressCallback = std::function<void(float)>;

class Separator {
 public:
  virtual ~Separator() = default;

  virtual Result<StemBuffers> separate_with_progress(const AudioBuffer& input,
                                                     const ProgressCallback& progress) const = 0;

  // separate_with_progress without progress reports.
  Result<StemBuffers> separate(const AudioBuffer& input) const;
};

}  // namespace veltrum
