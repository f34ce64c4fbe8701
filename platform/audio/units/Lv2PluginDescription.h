#pragma once
// What an LV2 plug-in's description tells this host, read under the world's
// lock: whether it is an effect this host can run (not an instrument,
// oscillator or other generator; every required feature offered; audio ports
// in a layout the stereo chain can feed; every other port fed or optional),
// and each port's role, each control's range, kind and unit. The catalogue
// lists, and the unit runs, only plug-ins this reading accepts.
#include <lilv/lilv.h>

#include <cstdint>
#include <expected>
#include <vector>

#include "Lv2World.h"
#include "UnitTypes.h"

namespace pelorin::units {

enum class Lv2PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, cvIn, cvOut, unconnected };

// How a plug-in's audio ports meet the chain's two channels.
enum class Lv2AudioLayout {
  mono,          // one in, one out: one instance per channel
  stereo,        // two in, two out: one instance
  monoToStereo,  // one in, two out: one instance fed the mix of both channels
};

struct Lv2Port {
  std::uint32_t index = 0;
  Lv2PortKind kind = Lv2PortKind::unconnected;
  // Control inputs. For a rate-relative port the bounds are fractions of the
  // sample rate; lv2ParameterAt() gives them in Hz.
  ParameterInfo info;
  bool rateRelative = false;     // lv2:sampleRate
  bool defaultIsFraction = false;  // a rate-relative port's default lies within its fractional bounds
};

struct Lv2PluginDescription {
  std::vector<Lv2Port> ports;  // by port index
  Lv2AudioLayout layout = Lv2AudioLayout::stereo;
};

// Under the world's lock. formatNotSupported: a generator, or audio ports in
// none of the layouts; instantiationFailed: a required feature or a port this
// host cannot give.
std::expected<Lv2PluginDescription, Status> describeLv2Plugin(Lv2World& world, const LilvPlugin* plugin);

// A control port as a parameter at `sampleRate`: a rate-relative port's
// bounds (and a fractional default) scaled to Hz; the default inside the range.
ParameterInfo lv2ParameterAt(const Lv2Port& port, double sampleRate);

}  // namespace pelorin::units
