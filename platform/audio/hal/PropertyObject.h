#pragma once
// An audio object answered from a table of properties: each selector has a
// getter (which may decline a scope or element it does not have) and, when
// settable, a setter. The simulated hardware and the system object are built
// this way; their state lives in the objects that define the rows.
#include <functional>
#include <map>
#include <optional>

#include "AudioObject.h"
#include "PropertyValue.h"

namespace pelorin::sim {

class PropertyObject : public AudioObject {
 public:
  // nullopt: the object has no such property at this scope and element.
  using Getter = std::function<std::optional<PropertyValue>(const PropertyAddress&, Qualifier)>;
  using Setter = std::function<Status(const PropertyAddress&, std::uint32_t size, const void* data)>;

  // Rows are defined while the object is built, before it is shared.
  void define(FourCC selector, Getter getter, Setter setter = {});
  // A row answering the same value at every scope and element.
  void defineConstant(FourCC selector, PropertyValue value);

  bool hasProperty(const PropertyAddress& address) const override;
  Status isPropertySettable(const PropertyAddress& address, bool& settable) const override;
  Status getPropertyDataSize(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& size) const override;
  Status getPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& ioSize,
                         void* data) const override;
  Status setPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t size,
                         const void* data) override;

 private:
  struct Row {
    Getter getter;
    Setter setter;
  };
  const Row* find(const PropertyAddress& address) const;
  std::map<FourCC, Row> rows_;
};

}  // namespace pelorin::sim
