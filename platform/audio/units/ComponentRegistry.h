#pragma once
// The audio components the process can instantiate, searched by description
// (type, subtype, manufacturer; 0 matches anything). The machine's registry
// holds the built-in room reverb ("aufx"/"rvb2"/"appl") followed by every
// installed LV2 plug-in as an "aufx" effect, in lilv's order. Tests build
// registries of their own.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EffectUnit.h"

namespace pelorin::units {

inline constexpr FourCC kEffectType = fourcc("aufx");
inline constexpr FourCC kReverbSubtype = fourcc("rvb2");
inline constexpr FourCC kSystemManufacturer = fourcc("appl");
inline constexpr FourCC kLv2Manufacturer = fourcc("LV2 ");

struct ComponentDescription {
  FourCC type = 0;
  FourCC subtype = 0;
  FourCC manufacturer = 0;

  // True when every non-zero field of `pattern` equals this one's.
  bool matches(const ComponentDescription& pattern) const {
    return (pattern.type == 0 || pattern.type == type) && (pattern.subtype == 0 || pattern.subtype == subtype) &&
           (pattern.manufacturer == 0 || pattern.manufacturer == manufacturer);
  }
  friend bool operator==(const ComponentDescription&, const ComponentDescription&) = default;
};

struct EffectComponent {
  ComponentDescription description;
  std::string name;
  std::string manufacturerName;
  std::string identifier;  // unique within the registry (an LV2 plug-in's URI)

  friend bool operator==(const EffectComponent&, const EffectComponent&) = default;
};

class ComponentRegistry {
 public:
  using UnitResult = std::expected<std::unique_ptr<EffectUnit>, Status>;
  using Factory = std::function<UnitResult()>;

  void add(EffectComponent component, Factory factory);
  std::optional<EffectComponent> find(const ComponentDescription& pattern) const;
  std::vector<EffectComponent> components(const ComponentDescription& pattern) const;
  // Any thread. An unknown component is componentNotFound.
  UnitResult instantiate(const EffectComponent& component) const;

  // The built-in reverb, then the LV2 plug-ins lilv finds (LV2_PATH honoured).
  // Built on first use and kept for the life of the process.
  static ComponentRegistry& system();
  static void addBuiltIns(ComponentRegistry& registry);
  static void addLv2Plugins(ComponentRegistry& registry);

 private:
  struct Entry {
    EffectComponent component;
    Factory factory;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace pelorin::units
