#pragma once
// What one property of one object answers: its size, whether HasProperty
// announces it, whether it is settable, and its value bytes. The lookup
// functions fill a row; the property operations turn rows into answers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "PluginInterface.h"

namespace pelorin::driver {

struct PropertyQuery {
  const plugin::PropertyAddress& address;
  std::uint32_t qualifierSize = 0;
  const void* qualifier = nullptr;
  // A data query (not a size query): it may have side effects, hands out
  // string references, and the conversion properties read their input here.
  bool forData = false;
  std::uint32_t inputSize = 0;
  const void* input = nullptr;
};

struct PropertyRow {
  static constexpr std::size_t kMaxSize = 336;  // the six ranged stream formats

  std::uint32_t size = 0;
  bool announced = true;
  bool settable = false;
  // The value is a StringRef. In a data query it carries one reference for
  // the caller, which the operation drops again when it fails.
  bool isString = false;
  alignas(8) std::byte value[kMaxSize] = {};

  template <typename T>
  PropertyRow& set(const T& v) {
    static_assert(sizeof(T) <= kMaxSize);
    std::memcpy(value, &v, sizeof(T));
    size = sizeof(T);
    return *this;
  }
  template <typename T>
  PropertyRow& setList(std::initializer_list<T> items) {
    size = 0;
    for (const T& item : items) {
      std::memcpy(value + size, &item, sizeof(T));
      size += sizeof(T);
    }
    return *this;
  }
  PropertyRow& string(cf::StringRef ref) {
    set(ref);
    isString = true;
    return *this;
  }
  PropertyRow& makeSettable() {
    settable = true;
    return *this;
  }
};

// Each fills `row` and returns kNoError, or kUnknownProperty for a selector
// the object does not answer (or the status of a failed data query).
plugin::OSStatus lookupPlugInProperty(const PropertyQuery& query, PropertyRow& row);
plugin::OSStatus lookupDeviceProperty(const PropertyQuery& query, PropertyRow& row);
plugin::OSStatus lookupStreamProperty(plugin::ObjectID stream, const PropertyQuery& query, PropertyRow& row);
plugin::OSStatus lookupVolumeControlProperty(const PropertyQuery& query, PropertyRow& row);
plugin::OSStatus lookupMuteControlProperty(const PropertyQuery& query, PropertyRow& row);

// Dispatch by object: kBadObject outside 1 … 6.
plugin::OSStatus lookupProperty(plugin::ObjectID object, const PropertyQuery& query, PropertyRow& row);

}  // namespace pelorin::driver
