#pragma once
// One row of the per-application mix strip.
#include <cstdint>
#include <optional>
#include <string>

namespace pelorin::audio {

struct AudioApp {
  std::string id;                   // identity of the row
  std::string name;                 // name shown
  std::optional<std::string> icon;  // icon-theme name of the application
  std::string bundleID;
  std::uint32_t clientID = 0;       // 0: the row does not come from the client file
  float volume = 1.0f;
  float peak = 0.0f;
  bool muted = false;

  friend bool operator==(const AudioApp&, const AudioApp&) = default;
};

}  // namespace pelorin::audio
