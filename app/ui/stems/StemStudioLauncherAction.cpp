/*
 * Opens the Stem Studio window, or calls the replacement set through setOpener, once the studio is
 * found to be available on this machine.
 */
#include "StemStudioLauncherAction.h"

#include "StemStudioAvailability.h"
#include "StemStudioWindowController.h"

namespace pelorin::ui::stems {

namespace {
// The function-local static is built on first use, so static initialisation order does not matter.
std::function<void()>& opener() {
  static std::function<void()> replacement;
  return replacement;
}
}  // namespace

bool StemStudioLauncherAction::available() const { return pelorin::stems::isStemStudioAvailable(); }

void StemStudioLauncherAction::open() {
  if (!available()) return;
  if (opener()) return opener()();
  StemStudioWindowController::shared().showWindow();
}

void StemStudioLauncherAction::setOpener(std::function<void()> replacement) { opener() = std::move(replacement); }

}  // namespace pelorin::ui::stems
