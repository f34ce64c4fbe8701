#pragma once
// A user's machine for the real program, in a scratch folder: the folders
// of a home (settings, data, a runtime folder of the user's own, the
// rings), the built driver installed in the simulated plug-in folder, and
// the simulated devices and applications of `machineJson`, in machine.json
// (what PELORIN_AUDIO_CONFIG names).
#include <filesystem>
#include <fstream>
#include <string>

namespace pelorin::testing {

inline void installUserMachine(const std::filesystem::path& scratch, const std::string& machineJson) {
  namespace fs = std::filesystem;
  for (const char* folder : {"home", "config/Pelorin", "data", "run", "rings"}) fs::create_directories(scratch / folder);
  fs::permissions(scratch / "run", fs::perms::owner_all);
  const fs::path hal = scratch / "data" / "Pelorin" / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL";
  fs::create_directories(hal);
  fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal / "PelorinDriver.driver", fs::copy_options::recursive);
  std::ofstream(scratch / "machine.json") << machineJson;
}

}  // namespace pelorin::testing
