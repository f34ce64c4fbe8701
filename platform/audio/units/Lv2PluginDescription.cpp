/*
 * Turns what lilv knows of a plug-in into the port list, parameters and channel layout that the
 * effect unit works from, or into a status saying why it cannot run. describeLv2Plugin() first
 * rules out generators and unsupported required features, then sorts the ports by kind, and
 * derives the layout last because that needs all the kinds. Bounds of rate-relative controls are
 * stored as fractions of the sample rate, and lv2ParameterAt() turns them into Hz for a given
 * rate. A port's place in the list equals its LV2 index, which callers use as parameter id and
 * subscript.
 */
#include "Lv2PluginDescription.h"

#include <lv2/core/lv2.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Lv2Features.h"

namespace pelorin::units {
namespace {

// Instruments and oscillators are generators too; a class lilv knows is
// followed up to its parents, so a maker's own subclass counts as well.
bool isGenerator(Lv2World& world, const LilvPlugin* plugin) {
  static constexpr std::string_view kGenerators[] = {LV2_CORE__GeneratorPlugin, LV2_CORE__InstrumentPlugin,
                                                     LV2_CORE__OscillatorPlugin};
  const LilvPluginClasses* classes = lilv_world_get_plugin_classes(world.world());
  // A plug-in may state several types, and each is followed separately until one matches.
  LilvNodes* types = lilv_plugin_get_value(plugin, world.uris().rdfType);
  bool generator = false;
  LILV_FOREACH(nodes, it, types) {
    const LilvNode* type = lilv_nodes_get(types, it);
    // The depth limit ends the walk even if a faulty description makes classes each other's
    // parents. A maker's class under InstrumentPlugin fails at depth 0 and matches at depth 1.
    for (int depth = 0; type && lilv_node_is_uri(type) && depth < 8 && !generator; ++depth) {
      generator = std::ranges::find(kGenerators, std::string_view(lilv_node_as_uri(type))) != std::end(kGenerators);
      const LilvPluginClass* known = lilv_plugin_classes_get_by_uri(classes, type);
      // A class lilv does not know has been compared by its own URI already; with no parent to
      // follow, its walk ends here.
      type = known ? lilv_plugin_class_get_parent_uri(known) : nullptr;
    }
  }
  lilv_nodes_free(types);
  return generator;
}

bool featuresSupported(const LilvPlugin* plugin) {
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  // A plug-in that requires nothing passes.
  bool supported = true;
  LILV_FOREACH(nodes, it, required) supported &= Lv2Features::supports(lilv_node_as_uri(lilv_nodes_get(required, it)));
  lilv_nodes_free(required);
  return supported;
}

// The symbol of the port's unit: the standard units by name, any other by
// the symbol its description gives.
std::string unitSymbol(Lv2World& world, const LilvPlugin* plugin, const LilvPort* port) {
  static constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
      {LV2_UNITS__s, "s"},         {LV2_UNITS__ms, "ms"},     {LV2_UNITS__min, "min"},    {LV2_UNITS__bar, "bars"},
      {LV2_UNITS__beat, "beats"},  {LV2_UNITS__frame, "frames"}, {LV2_UNITS__m, "m"},     {LV2_UNITS__cm, "cm"},
      {LV2_UNITS__mm, "mm"},       {LV2_UNITS__km, "km"},     {LV2_UNITS__inch, "in"},    {LV2_UNITS__mile, "mi"},
      {LV2_UNITS__db, "dB"},       {LV2_UNITS__pc, "%"},      {LV2_UNITS__coef, ""},      {LV2_UNITS__hz, "Hz"},
      {LV2_UNITS__khz, "kHz"},     {LV2_UNITS__mhz, "MHz"},   {LV2_UNITS__bpm, "BPM"},    {LV2_UNITS__oct, "oct"},
      {LV2_UNITS__cent, "ct"},     {LV2_UNITS__semitone12TET, "semi"}, {LV2_UNITS__degree, "°"},
      {LV2_UNITS__midiNote, "note"},
  };
  LilvNodes* units = lilv_port_get_value(plugin, port, world.uris().unit);
  std::string symbol;
  // Only the first unit counts; a port without one gets an empty symbol.
  if (units && lilv_nodes_size(units) > 0) {
    const LilvNode* unit = lilv_nodes_get_first(units);
    const bool standard = lilv_node_is_uri(unit) && std::string_view(lilv_node_as_uri(unit)).starts_with(LV2_UNITS_PREFIX);
    // A URI with the standard prefix but no entry in the table ends at std::end too, and so falls
    // back to the symbol in its description. An entry with an empty symbol, such as coef, counts
    // as found and stays empty.
    const auto* known = standard ? std::ranges::find(kSymbols, std::string_view(lilv_node_as_uri(unit)),
                                                     &std::pair<std::string_view, std::string_view>::first)
                                 : std::end(kSymbols);
    symbol = known != std::end(kSymbols) ? std::string(known->second)
                                         : takeNodeText(lilv_world_get(world.world(), unit, world.uris().unitSymbol, nullptr));
  }
  // Frees the unit node as well, which belongs to this collection, so the symbol must have been
  // copied out by now.
  lilv_nodes_free(units);
  return symbol;
}

void readScalePoints(const LilvPlugin* plugin, const LilvPort* port, ParameterInfo& info) {
  if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
    LILV_FOREACH(scale_points, it, points) {
      const LilvScalePoint* point = lilv_scale_points_get(points, it);
      const LilvNode* label = lilv_scale_point_get_label(point);
      info.valueNames.push_back({lilv_node_as_float(lilv_scale_point_get_value(point)),
                                 label ? lilv_node_as_string(label) : ""});
    }
    lilv_scale_points_free(points);
  }
  // Puts the names in ascending order of value, however the description lists them.
  std::ranges::sort(info.valueNames, {}, &ParameterValueName::value);
}

void readControl(Lv2World& world, const LilvPlugin* plugin, const LilvPort* port, Lv2Port& p) {
  const auto& u = world.uris();
  ParameterInfo& info = p.info;
  info.id = p.index;
  // This node still belongs to the port and must not be freed, unlike the name on the next line,
  // which lilv returns as a new node.
  info.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
  info.name = takeNodeText(lilv_port_get_name(plugin, port));
  info.toggled = lilv_port_has_property(plugin, port, u.toggled);
  info.integer = lilv_port_has_property(plugin, port, u.integer);
  info.logarithmic = lilv_port_has_property(plugin, port, u.logarithmic);
  p.rateRelative = lilv_port_has_property(plugin, port, u.sampleRate);
  info.unit = unitSymbol(world, plugin, port);
  readScalePoints(plugin, port, info);
  // Needs readScalePoints() to have run: a port marked as an enumeration but without named values
  // is treated as an ordinary control.
  info.enumeration = lilv_port_has_property(plugin, port, u.enumeration) && !info.valueNames.empty();

  LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
  // Leaves a pointer null where the description gives no such value; the nodes it does return are
  // freed below.
  lilv_port_get_range(plugin, port, &def, &min, &max);
  // A switch without bounds is off at 0 and on at 1.
  info.minimum = min ? lilv_node_as_float(min) : info.toggled ? 0.0f : -INFINITY;
  info.maximum = max ? lilv_node_as_float(max) : info.toggled ? 1.0f : INFINITY;
  if (info.minimum > info.maximum) std::swap(info.minimum, info.maximum);
  // Without a default, the minimum stands in if it is finite, otherwise 0. With only a maximum of
  // -6, that 0 is then clamped to -6 below.
  info.defaultValue = def ? lilv_node_as_float(def) : std::isfinite(info.minimum) ? info.minimum : 0.0f;
  if (std::isnan(info.defaultValue)) info.defaultValue = std::isfinite(info.minimum) ? info.minimum : 0.0f;
  for (LilvNode* n : {def, min, max}) lilv_node_free(n);
  // Rate-relative bounds are fractions of the rate; most descriptions give the
  // default as a fraction too, a few already in Hz (outside the fractions).
  p.defaultIsFraction = p.rateRelative && info.defaultValue >= info.minimum && info.defaultValue <= info.maximum;
  // A rate-relative default cannot be clamped yet: 1000 Hz against a bound of 0.45 would be lost.
  // lv2ParameterAt() clamps it once the bounds are in Hz too.
  if (!p.rateRelative) info.defaultValue = std::clamp(info.defaultValue, info.minimum, info.maximum);
}

// Counts audio ports only, so control, atom and CV ports do not affect the layout. Other
// combinations are refused, for example two inputs with one output, or a third input for a side
// chain.
std::expected<Lv2AudioLayout, Status> audioLayout(const std::vector<Lv2Port>& ports) {
  const auto count = [&](Lv2PortKind kind) { return std::ranges::count(ports, kind, &Lv2Port::kind); };
  const auto in = count(Lv2PortKind::audioIn), out = count(Lv2PortKind::audioOut);
  if (in == 1 && out == 1) return Lv2AudioLayout::mono;
  if (in == 2 && out == 2) return Lv2AudioLayout::stereo;
  if (in == 1 && out == 2) return Lv2AudioLayout::monoToStereo;
  return std::unexpected(Status::formatNotSupported);
}

}  // namespace

std::expected<Lv2PluginDescription, Status> describeLv2Plugin(Lv2World& world, const LilvPlugin* plugin) {
  // Checked before the features, so a generator is reported as the wrong format even if it also
  // requires something unsupported.
  if (isGenerator(world, plugin)) return std::unexpected(Status::formatNotSupported);
  if (!featuresSupported(plugin)) return std::unexpected(Status::instantiationFailed);
  const auto& u = world.uris();
  Lv2PluginDescription description;
  const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
  description.ports.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    Lv2Port& p = description.ports[i];
    p.index = i;
    const bool input = lilv_port_is_a(plugin, port, u.inputPort);
    const bool output = lilv_port_is_a(plugin, port, u.outputPort);
    // Used only after the branch for ports without a direction, so a port that is not an input is
    // an output here.
    const auto kind = [&](Lv2PortKind in, Lv2PortKind out) { p.kind = input ? in : out; };
    if (!input && !output) {
      // An optional port of no known direction is tolerated and stays in the list, so that later
      // indices do not shift.
      if (!lilv_port_has_property(plugin, port, u.connectionOptional)) return std::unexpected(Status::instantiationFailed);
    } else if (lilv_port_is_a(plugin, port, u.audioPort)) {
      kind(Lv2PortKind::audioIn, Lv2PortKind::audioOut);
    } else if (lilv_port_is_a(plugin, port, u.controlPort)) {
      kind(Lv2PortKind::controlIn, Lv2PortKind::controlOut);
      // Control outputs are not parameters, so their info stays at its defaults.
      if (input) readControl(world, plugin, port, p);
    } else if (lilv_port_is_a(plugin, port, u.atomPort)) {
      kind(Lv2PortKind::atomIn, Lv2PortKind::atomOut);
    } else if (lilv_port_is_a(plugin, port, u.cvPort)) {
      kind(Lv2PortKind::cvIn, Lv2PortKind::cvOut);
    } else if (!lilv_port_has_property(plugin, port, u.connectionOptional)) {
      return std::unexpected(Status::instantiationFailed);  // a port this host cannot feed
    }
  }
  const auto layout = audioLayout(description.ports);
  if (!layout) return std::unexpected(layout.error());
  description.layout = *layout;
  return description;
}

// Works on a copy, so the stored fractions survive and can be scaled again for another rate. A
// range of 0.001 to 0.45 becomes 48 to 21600 at 48000 Hz.
ParameterInfo lv2ParameterAt(const Lv2Port& port, double sampleRate) {
  ParameterInfo info = port.info;
  if (!port.rateRelative) return info;
  const auto rate = static_cast<float>(sampleRate);
  info.minimum *= rate;
  info.maximum *= rate;
  if (port.defaultIsFraction) info.defaultValue *= rate;
  // Matters for defaults given in Hz: 30000 comes down to 21600 in that range, and may fit again
  // at a higher rate.
  info.defaultValue = std::clamp(info.defaultValue, info.minimum, info.maximum);
  // A unit named by the plug-in is kept, though the numbers are in Hz by now.
  if (info.unit.empty()) info.unit = "Hz";
  return info;
}

}  // namespace pelorin::units
