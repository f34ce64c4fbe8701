/*
 * Answers from the environment setting when it is non-empty, where anything but "1" means no, and
 * otherwise from the machine name the kernel reports; a failing uname counts as unsupported.
 */
#include "StemStudioAvailability.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <string>

namespace pelorin::stems {

bool isStemStudioAvailableOn(std::string_view machine) {
  return machine == "x86_64" || machine == "amd64" || machine == "aarch64" || machine == "arm64";
}

bool isStemStudioAvailable() {
  if (const char* forced = std::getenv(kStemStudioAvailableSetting); forced && *forced) {
    return std::string(forced) == "1";
  }
  utsname name{};
  if (uname(&name) != 0) return false;
  return isStemStudioAvailableOn(name.machine);
}

}  // namespace pelorin::stems
