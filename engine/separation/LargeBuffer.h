#pragma once
// Song-length sample buffers. Their pages are first touched one by one as
// samples are written, and on virtual machines each fault of a 4 KiB page
// costs more than writing it; asking for huge pages before the first touch
// cuts the faults about 500-fold.
#include <cstddef>
#include <vector>

namespace veltrum {

// Reserves room for `count` samples (the size is unchanged) and asks the
// system to back that room with huge pages where it can.
void reserve_large(std::vector<float>& samples, std::size_t count);

// A copy made the same way.
std::vector<float> copy_large(const std::vector<float>& samples);

}  // namespace veltrum
