/*
 * Loads every LV2 bundle into one lilv world, lists the plug-ins that describeLv2Plugin() accepts
 * and looks a plug-in up by its URI. The constructor makes the URI nodes once, and they live as
 * long as the world. effects() takes the lock itself, while find() relies on a caller that already
 * holds it.
 */
#include "Lv2World.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include "Lv2PluginDescription.h"

namespace pelorin::units {
namespace {

// For nodes that stay lilv's: the text is copied and nothing is freed. The null check matters
// because a std::string cannot be built from a null pointer.
std::string text(const LilvNode* node) {
  const char* s = node ? lilv_node_as_string(node) : nullptr;
  return s ? s : "";
}

}  // namespace

std::string takeNodeText(LilvNode* node) {
  std::string s = text(node);
  lilv_node_free(node);
  return s;
}

std::shared_ptr<Lv2World> Lv2World::load() { return std::shared_ptr<Lv2World>(new Lv2World()); }

Lv2World::Lv2World() : world_(lilv_world_new()) {
  lilv_world_load_all(world_);
  auto node = [&](const char* uri) { return lilv_new_uri(world_, uri); };
  uris_ = {
      .audioPort = node(LV2_CORE__AudioPort),
      .controlPort = node(LV2_CORE__ControlPort),
      .cvPort = node(LV2_CORE__CVPort),
      .atomPort = node(LV2_ATOM__AtomPort),
      .inputPort = node(LV2_CORE__InputPort),
      .outputPort = node(LV2_CORE__OutputPort),
      .connectionOptional = node(LV2_CORE__connectionOptional),
      .doapName = node("http://usefulinc.com/ns/doap#name"),
      .toggled = node(LV2_CORE__toggled),
      .integer = node(LV2_CORE__integer),
      .enumeration = node(LV2_CORE__enumeration),
      .sampleRate = node(LV2_CORE__sampleRate),
      .logarithmic = node(LV2_PORT_PROPS__logarithmic),
      .unit = node(LV2_UNITS__unit),
      .unitSymbol = node(LV2_UNITS__symbol),
      .rdfType = node("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
  };
}

Lv2World::~Lv2World() {
  // Each node made in the constructor is listed here, so a new field of Uris needs an entry in
  // both places. The nodes go before the world they were made in.
  for (LilvNode* n : {uris_.audioPort, uris_.controlPort, uris_.cvPort, uris_.atomPort, uris_.inputPort,
                      uris_.outputPort, uris_.connectionOptional, uris_.doapName, uris_.toggled, uris_.integer,
                      uris_.enumeration, uris_.sampleRate, uris_.logarithmic, uris_.unit, uris_.unitSymbol,
                      uris_.rdfType})
    lilv_node_free(n);
  lilv_world_free(world_);
}

std::string Lv2World::manufacturer(const LilvPlugin* plugin) {
  if (LilvNode* project = lilv_plugin_get_project(plugin)) {
    std::string name = takeNodeText(lilv_world_get(world_, project, uris_.doapName, nullptr));
    lilv_node_free(project);
    if (!name.empty()) return name;
  }
  return takeNodeText(lilv_plugin_get_author_name(plugin));
}

std::vector<Lv2World::PluginInfo> Lv2World::effects() {
  // The mutex is not recursive: describeLv2Plugin() and manufacturer() run under this guard and
  // must not lock again.
  auto guard = lock();
  std::vector<PluginInfo> list;
  const LilvPlugins* all = lilv_world_get_all_plugins(world_);
  LILV_FOREACH(plugins, it, all) {
    const LilvPlugin* plugin = lilv_plugins_get(all, it);
    if (!describeLv2Plugin(*this, plugin)) continue;
    // lilv keeps the URI node but hands over the name node, hence text() for one and
    // takeNodeText() for the other.
    list.push_back({text(lilv_plugin_get_uri(plugin)), takeNodeText(lilv_plugin_get_name(plugin)), manufacturer(plugin)});
  }
  return list;
}

const LilvPlugin* Lv2World::find(const std::string& uri) {
  LilvNode* node = lilv_new_uri(world_, uri.c_str());
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
  // The node was only a search key. The plug-in found belongs to the world and must not be freed.
  lilv_node_free(node);
  return plugin;
}

}  // namespace pelorin::units
