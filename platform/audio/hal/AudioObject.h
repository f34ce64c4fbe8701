#pragma once
// One object of the simulated audio system (the system object, a device, a
// stream, a control, a plug-in): answers has / is-settable / size / get / set
// for a property address, with the platform's status codes.
//
// Values are raw bytes as on the platform. Text values are string references
// of the CF-like core (cf::StringRef, 8 bytes): get hands out a reference the
// caller releases; set takes the caller's reference without consuming it.
// Implementations are safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <span>

#include "AudioTypes.h"

namespace pelorin::sim {

using Qualifier = std::span<const std::byte>;

class AudioObject {
 public:
  virtual ~AudioObject() = default;

  virtual bool hasProperty(const PropertyAddress& address) const = 0;
  virtual Status isPropertySettable(const PropertyAddress& address, bool& settable) const = 0;
  virtual Status getPropertyDataSize(const PropertyAddress& address, Qualifier qualifier,
                                     std::uint32_t& size) const = 0;
  // ioSize: the buffer's size on entry, the bytes written on return. A buffer
  // smaller than the value gives kBadPropertySize.
  virtual Status getPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& ioSize,
                                 void* data) const = 0;
  virtual Status setPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t size,
                                 const void* data) = 0;
};

}  // namespace pelorin::sim
