/*
 * Finds the volume control that stands for a device's main volume in a scope, then passes reads
 * and writes to that control's scalar. mainControl() comes first: its result is the control id the
 * constructor takes. Values go through the plugin host unchanged, with its status codes.
 */
#include "VirtualMainVolume.h"

#include <vector>

namespace pelorin::sim {

namespace {

constexpr PropertyAddress kScalarAddress{selector::kLevelScalarValue, scope::kGlobal, kMainElement};

// A failed call and an answer of the wrong size both give nullopt, which equals no value in
// mainControl's comparisons. A control lacking one of the properties is therefore passed over and
// the search goes on.
std::optional<std::uint32_t> readWord(const PluginHost& host, DriverId driver, plugin::ObjectID object,
                                      FourCC selector) {
  std::uint32_t value = 0;
  std::uint32_t got = 0;
  if (host.getPropertyData(driver, object, {selector, scope::kGlobal, kMainElement}, {}, sizeof value, &got, &value) !=
          status::kOk ||
      got != sizeof value)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<plugin::ObjectID> VirtualMainVolume::mainControl(const PluginHost& host, DriverId driver,
                                                               plugin::ObjectID device, FourCC scope) {
  const PropertyAddress listAddress{selector::kControlList, scope::kGlobal, kMainElement};
  std::uint32_t size = 0;
  if (host.getPropertyDataSize(driver, device, listAddress, {}, &size) != status::kOk || size < 4) return std::nullopt;
  std::vector<plugin::ObjectID> controls(size / sizeof(plugin::ObjectID));
  std::uint32_t got = 0;
  if (host.getPropertyData(driver, device, listAddress, {}, size, &got, controls.data()) != status::kOk)
    return std::nullopt;
  // The second call may return fewer bytes than the first announced; without this cut the zeroed
  // tail would be probed as control ids.
  controls.resize(got / sizeof(plugin::ObjectID));
  for (plugin::ObjectID control : controls) {
    if (readWord(host, driver, control, selector::kClass) == plugin::classid::kVolumeControl &&
        readWord(host, driver, control, selector::kControlScope) == scope &&
        readWord(host, driver, control, selector::kControlElement) == kMainElement)
      return control;
  }
  return std::nullopt;
}

Status VirtualMainVolume::isSettable(bool& settable) const {
  return host_.isPropertySettable(driver_, control_, kScalarAddress, &settable);
}

Status VirtualMainVolume::get(float& value) const {
  std::uint32_t got = 0;
  const Status s = host_.getPropertyData(driver_, control_, kScalarAddress, {}, sizeof value, &got, &value);
  if (s != status::kOk) return s;
  // A call that succeeds with another size is still an error, so use value after checking the
  // status.
  return got == sizeof value ? status::kOk : status::kBadPropertySize;
}

Status VirtualMainVolume::set(float value) const {
  return host_.setPropertyData(driver_, control_, kScalarAddress, {}, sizeof value, &value);
}

}  // namespace pelorin::sim
