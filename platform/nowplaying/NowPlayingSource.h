#pragma once
// Where the title and artist of what is playing now come from. The answer
// always arrives on the main queue, possibly after the call returned.
#include <functional>
#include <optional>
#include <string>

namespace pelorin::nowplaying {

struct NowPlayingInfo {
  std::optional<std::string> title;   // none: nothing playing, or no text title
  std::optional<std::string> artist;  // the first artist
};

class NowPlayingSource {
 public:
  using Completion = std::function<void(NowPlayingInfo)>;
  virtual ~NowPlayingSource() = default;
  virtual void getNowPlayingInfo(Completion completion) = 0;
};

}  // namespace pelorin::nowplaying
