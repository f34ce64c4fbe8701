#pragma once
// A driver bundle as the plug-in host finds it: "<name>.driver/" with
// Contents/Info.plist, whose plug-in types name the factories registered for
// the audio-server plug-in type and whose factories map each factory UUID to
// the exported function, and the library at Contents/Linux/<executable>.
#include <expected>
#include <filesystem>
#include <string>

namespace pelorin::sim {

struct DriverBundle {
  std::filesystem::path bundlePath;
  std::filesystem::path executablePath;
  std::string factoryName;   // the first factory registered for the plug-in type
  std::string shortVersion;  // empty when the list has none

  // Reads and checks the bundle's property list; the error says what is wrong.
  static std::expected<DriverBundle, std::string> read(const std::filesystem::path& bundlePath);
};

}  // namespace pelorin::sim
