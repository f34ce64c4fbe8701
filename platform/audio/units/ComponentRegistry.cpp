/*
 * Keeps a list of component descriptions paired with factories, and creates units from it on
 * request. Callers search with find() or components() and pass the result to instantiate(), which
 * looks the entry up again and runs its factory. The mutex guards the list in all of these, and
 * results are copies, so they stay valid when later additions move the entries.
 */
#include "ComponentRegistry.h"

#include "Lv2EffectUnit.h"
#include "Lv2World.h"
#include "ReverbUnit.h"

namespace pelorin::units {

void ComponentRegistry::add(EffectComponent component, Factory factory) {
  std::lock_guard guard(mutex_);
  entries_.push_back({std::move(component), std::move(factory)});
}

std::optional<EffectComponent> ComponentRegistry::find(const ComponentDescription& pattern) const {
  std::lock_guard guard(mutex_);
  // The earliest registration wins, so in the system registry a pattern of kEffectType alone finds
  // the reverb before any plug-in.
  for (const Entry& e : entries_)
    if (e.component.description.matches(pattern)) return e.component;
  return std::nullopt;
}

std::vector<EffectComponent> ComponentRegistry::components(const ComponentDescription& pattern) const {
  std::lock_guard guard(mutex_);
  std::vector<EffectComponent> list;
  for (const Entry& e : entries_)
    if (e.component.description.matches(pattern)) list.push_back(e.component);
  return list;
}

ComponentRegistry::UnitResult ComponentRegistry::instantiate(const EffectComponent& component) const {
  // The factory is copied out and called after the lock is released, so a slow one does not hold
  // up other threads and one that uses the registry does not deadlock.
  Factory factory;
  {
    std::lock_guard guard(mutex_);
    for (const Entry& e : entries_)
      if (e.component.identifier == component.identifier && e.component.description == component.description)
        factory = e.factory;
  }
  if (!factory) return std::unexpected(Status::componentNotFound);
  return factory();
}

void ComponentRegistry::addBuiltIns(ComponentRegistry& registry) {
  registry.add({{kEffectType, kReverbSubtype, kSystemManufacturer}, "Room Reverb", "System", "builtin:reverb"},
               []() -> UnitResult { return std::make_unique<ReverbUnit>(); });
}

void ComponentRegistry::addLv2Plugins(ComponentRegistry& registry) {
  std::shared_ptr<Lv2World> world = Lv2World::load();
  for (auto& plugin : world->effects()) {
    const std::string uri = plugin.uri;
    // Subtype 0 is stored here, so a search naming a non-zero subtype skips these entries. The
    // lambda's shared pointer keeps the world alive as long as the factory exists.
    registry.add({{kEffectType, 0, kLv2Manufacturer}, std::move(plugin.name), std::move(plugin.manufacturer), uri},
                 [world, uri]() -> UnitResult {
                   auto unit = Lv2EffectUnit::create(world, uri);
                   if (!unit) return std::unexpected(unit.error());
                   return std::unique_ptr<EffectUnit>(std::move(*unit));
                 });
  }
}

ComponentRegistry& ComponentRegistry::system() {
  static ComponentRegistry* registry = [] {
    auto* r = new ComponentRegistry();  // lives until exit: units may outlive static destruction order
    addBuiltIns(*r);
    addLv2Plugins(*r);
    return r;
  }();
  return *registry;
}

}  // namespace pelorin::units
