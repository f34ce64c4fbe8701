/*
 * Checks how components are registered, looked up and instantiated. A description works as a
 * pattern for components() and find(), and an entry found that way is handed to instantiate(),
 * which runs its factory. The first test fills a registry of its own; the second reads the shared
 * system registry, whose contents depend on the fixture plug-ins being installed.
 */
#include "ComponentRegistry.h"

#include <gtest/gtest.h>

#include "ReverbUnit.h"

namespace pelorin::units {
namespace {

TEST(ComponentRegistry, FindsByDescriptionWithWildcards) {
  ComponentRegistry registry;
  const ComponentDescription a{kEffectType, fourcc("aaaa"), fourcc("mkr1")};
  const ComponentDescription b{kEffectType, fourcc("bbbb"), fourcc("mkr2")};
  registry.add({a, "A", "Maker 1", "a"}, [] { return ComponentRegistry::UnitResult(std::make_unique<ReverbUnit>()); });
  // This factory always fails, to show that instantiate() passes the factory's own error on.
  registry.add({b, "B", "Maker 2", "b"}, [] { return ComponentRegistry::UnitResult(std::unexpected(Status::instantiationFailed)); });

  EXPECT_EQ(registry.components({kEffectType, 0, 0}).size(), 2u);
  EXPECT_EQ(registry.find({0, 0, fourcc("mkr2")})->name, "B");
  EXPECT_EQ(registry.find({kEffectType, 0, 0})->name, "A");  // the first match
  // A zero field matches anything, but each non-zero field has to match: the right type does not
  // make up for an unknown subtype.
  EXPECT_FALSE(registry.find({kEffectType, fourcc("rvb2"), 0}));
  EXPECT_TRUE(registry.instantiate(*registry.find({0, fourcc("aaaa"), 0})).has_value());
  EXPECT_EQ(registry.instantiate(*registry.find({0, fourcc("bbbb"), 0})).error(), Status::instantiationFailed);
  // Differs from the first entry only in its last field, so matching description and names are not
  // enough to instantiate.
  EXPECT_EQ(registry.instantiate({a, "A", "Maker 1", "other"}).error(), Status::componentNotFound);
}

TEST(ComponentRegistry, SystemHasTheReverbFirstThenInstalledPlugins) {
  auto& system = ComponentRegistry::system();
  const auto all = system.components({kEffectType, 0, 0});
  ASSERT_EQ(all.size(), 7u);  // the reverb and the six fixture effects
  EXPECT_EQ(all[0].description, (ComponentDescription{kEffectType, kReverbSubtype, kSystemManufacturer}));
  const auto reverb = system.find({kEffectType, kReverbSubtype, kSystemManufacturer});
  ASSERT_TRUE(reverb);
  auto unit = system.instantiate(*reverb);
  ASSERT_TRUE(unit.has_value());
  EXPECT_NE(dynamic_cast<ReverbUnit*>(unit->get()), nullptr);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].description.manufacturer, kLv2Manufacturer);
}

}  // namespace
}  // namespace pelorin::units
