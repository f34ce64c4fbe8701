/*
 * Serves each property call by finding the selector's row and running its getter, which decides
 * whether the scope and element exist. Size, presence and settable queries run the getter too, so
 * a getter should be cheap and free of side effects. The rows are read without a lock, which holds
 * only while no row is defined once the object is shared.
 */
#include "PropertyObject.h"

#include "CFCore.h"

namespace pelorin::sim {

// Tests whether text is present, not whether it is empty: an empty text is still delivered as a
// reference.
std::uint32_t PropertyValue::size() const {
  return text ? static_cast<std::uint32_t>(sizeof(cf::StringRef)) : static_cast<std::uint32_t>(bytes.size());
}

void PropertyObject::define(FourCC selector, Getter getter, Setter setter) {
  // Defining a selector again replaces its earlier getter and setter.
  rows_[selector] = Row{std::move(getter), std::move(setter)};
}

void PropertyObject::defineConstant(FourCC selector, PropertyValue value) {
  define(selector, [value = std::move(value)](const PropertyAddress&, Qualifier) { return value; });
}

const PropertyObject::Row* PropertyObject::find(const PropertyAddress& address) const {
  const auto it = rows_.find(address.selector);
  return it == rows_.end() ? nullptr : &it->second;
}

bool PropertyObject::hasProperty(const PropertyAddress& address) const {
  const Row* row = find(address);
  // Runs the getter with an empty qualifier. A getter that declines without one makes the property
  // look absent here, and setting it then fails as unknown.
  return row && row->getter(address, {}).has_value();
}

Status PropertyObject::isPropertySettable(const PropertyAddress& address, bool& settable) const {
  if (!hasProperty(address)) return status::kUnknownProperty;
  // find cannot return null here, because hasProperty has just found the row.
  settable = static_cast<bool>(find(address)->setter);
  return status::kOk;
}

Status PropertyObject::getPropertyDataSize(const PropertyAddress& address, Qualifier qualifier,
                                           std::uint32_t& size) const {
  const Row* row = find(address);
  const auto value = row ? row->getter(address, qualifier) : std::nullopt;
  if (!value) return status::kUnknownProperty;
  size = value->size();
  return status::kOk;
}

Status PropertyObject::getPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& ioSize,
                                       void* data) const {
  const Row* row = find(address);
  const auto value = row ? row->getter(address, qualifier) : std::nullopt;
  if (!value) return status::kUnknownProperty;
  if (!data || ioSize < value->size()) return status::kBadPropertySize;
  if (value->text) {
    // Each read creates a new string, which the caller has to release.
    const cf::StringRef ref = cf::stringCreate(*value->text);
    if (!ref) return status::kUnspecified;
    std::memcpy(data, &ref, sizeof ref);
  } else if (!value->bytes.empty()) {
    std::memcpy(data, value->bytes.data(), value->bytes.size());
  }
  // Reports the size used: a 4-byte value read into a 16-byte buffer sets ioSize to 4.
  ioSize = value->size();
  return status::kOk;
}

Status PropertyObject::setPropertyData(const PropertyAddress& address, Qualifier, std::uint32_t size,
                                       const void* data) {
  // Checked before the setter, so a scope the getter declines gives kUnknownProperty even for a
  // read-only row.
  if (!hasProperty(address)) return status::kUnknownProperty;
  const Row* row = find(address);
  if (!row->setter) return status::kUnsupportedOperation;
  return row->setter(address, size, data);
}

}  // namespace pelorin::sim
