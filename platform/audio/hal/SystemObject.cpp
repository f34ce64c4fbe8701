/*
 * Answers property requests on the system object through handlers registered once in the
 * constructor, one registration per selector. The handlers capture the AudioSystem by reference
 * and ask it anew at each call, so it must outlive this object.
 */
#include "SystemObject.h"

#include <cstring>

#include "AudioSystem.h"
#include "CFCore.h"

namespace pelorin::sim {

SystemObject::SystemObject(AudioSystem& system) {
  defineConstant(selector::kBaseClass, PropertyValue::of(objectclass::kObject));
  defineConstant(selector::kClass, PropertyValue::of(objectclass::kSystem));
  define(selector::kDeviceList, [&system](const PropertyAddress&, Qualifier) {
    return PropertyValue::array(system.devices());
  });
  define(
      selector::kDefaultOutput,
      [&system](const PropertyAddress&, Qualifier) { return PropertyValue::of(system.defaultOutputDevice()); },
      [&system](const PropertyAddress&, std::uint32_t size, const void* data) {
        return system.setDefaultDevice(selector::kDefaultOutput, size, data);
      });
  // Answers with the same device as the default output and registers no setter, so this role
  // follows the other one.
  define(
      selector::kDefaultSystemOutput,
      [&system](const PropertyAddress&, Qualifier) { return PropertyValue::of(system.defaultOutputDevice()); });
  define(
      selector::kDefaultInput,
      [&system](const PropertyAddress&, Qualifier) { return PropertyValue::of(system.defaultInputDevice()); },
      [&system](const PropertyAddress&, std::uint32_t size, const void* data) {
        return system.setDefaultDevice(selector::kDefaultInput, size, data);
      });
  // The qualifier is the UID as a string reference; an unknown UID answers
  // the unknown object, as the platform does.
  define(selector::kTranslateUIDToDevice,
         [&system](const PropertyAddress&, Qualifier qualifier) -> std::optional<PropertyValue> {
           AudioObjectID found = kUnknownObject;
           cf::StringRef uid = nullptr;
           // The qualifier holds the reference itself, not the characters. The size test keeps the
           // copy inside the qualifier's bytes, and memcpy needs no alignment from them. An empty
           // UID is not looked up and answers kUnknownObject.
           if (qualifier.size() == sizeof uid) std::memcpy(&uid, qualifier.data(), sizeof uid);
           if (cf::isString(uid) && uid->length > 0) found = system.deviceForUID(std::string(cf::stringView(uid)));
           return PropertyValue::of(found);
         });
}

}  // namespace pelorin::sim
