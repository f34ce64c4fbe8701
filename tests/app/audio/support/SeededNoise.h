#pragma once
// Repeatable noise in -1 ... +1 for the filter tests; each seed gives its own
// sequence.
#include <cstddef>
#include <vector>

namespace pelorin::testing {

inline std::vector<float> seededNoise(std::size_t n, unsigned seed = 1) {
  std::vector<float> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 1000.0f;
  }
  return v;
}

}  // namespace pelorin::testing
