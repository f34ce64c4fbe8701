#include "LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace veltrum {
namespace {

// Below this a buffer is not worth a system call.
constexpr std::size_t kLargeBytes = std::size_t{4} << 20;

}  // namespace

void reserve_large(std::vector<float>& samples, std::size_t count) {
  samples.reserve(count);
  const std::size_t bytes = samples.capacity() * sizeof(float);
  if (bytes < kLargeBytes) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(samples.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + bytes) / page * page;
  // Only advice: where the system cannot follow it, nothing changes.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::vector<float> copy_large(const std::vector<float>& samples) {
  std::vector<float> copy;
  reserve_large(copy, samples.size());
  copy.assign(samples.begin(), samples.end());
  return copy;
}

}  // namespace veltrum
