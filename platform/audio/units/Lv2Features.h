#pragma once
// The host features offered to LV2 plug-ins: URID mapping, a bounded block
// length with its options. A plug-in that requires anything else is neither
// listed nor instantiated.
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>

namespace pelorin::units {

class Lv2Features {
 public:
  explicit Lv2Features(std::int32_t maxBlockLength);
  Lv2Features(const Lv2Features&) = delete;
  Lv2Features& operator=(const Lv2Features&) = delete;

  // The null-terminated list handed to instantiate().
  const LV2_Feature* const* list() const { return list_; }
  static bool supports(const std::string& featureUri);
  // The process-wide URID of a URI (the same number for every plug-in).
  static LV2_URID map(const char* uri);

 private:
  std::int32_t minBlock_ = 1;
  std::int32_t maxBlock_;
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
  LV2_Options_Option options_[3];
  LV2_Feature mapFeature_, unmapFeature_, boundedFeature_, optionsFeature_;
  const LV2_Feature* list_[5];
};

}  // namespace pelorin::units
