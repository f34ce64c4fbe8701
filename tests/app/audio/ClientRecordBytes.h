#pragma once
// The bytes of one record of the client file, as its writer lays them out.
#include <cstring>
#include <string>

#include "DriverClientFile.h"

namespace pelorin::audio::testing {

inline std::string clientRecordBytes(std::uint32_t id, std::int32_t pid, const std::string& name, float volume = 1.0f,
                                     float peak = 0.0f, std::int32_t muted = 0) {
  std::string r(kClientRecordSize, '\0');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &pid, 4);
  std::memcpy(r.data() + 8, name.data(), std::min<std::size_t>(name.size(), 256));
  std::memcpy(r.data() + 264, &volume, 4);
  std::memcpy(r.data() + 268, &peak, 4);
  std::memcpy(r.data() + 272, &muted, 4);
  return r;
}

}  // namespace pelorin::audio::testing
