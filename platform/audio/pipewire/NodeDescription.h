#pragma once
// What a node of the PipeWire server is to the audio system. An Audio/Sink
// node is an output device and an Audio/Source node an input device; their
// name, UID, transport, rate, channels and volume come from the node's
// properties (and those of the device it belongs to). A node whose
// properties make no sense (no name, a rate of 0, a million channels) is
// refused with a reason instead.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "HardwareDeviceConfig.h"

namespace pelorin::sim::pw {

using PropertyMap = std::map<std::string, std::string>;

enum class NodeRole { Output, Input };

// The value of `key`, empty when absent.
std::string valueOf(const PropertyMap& map, const char* key);

// What the graph runs at, from the server's settings.
struct GraphClock {
  double rate = 48000.0;
  std::uint32_t quantum = 1024;
};

// What the node's parameters say once known (0: not said).
struct NodeFormat {
  std::uint32_t channels = 0;
  double rate = 0;
};

inline constexpr std::uint32_t kMaxChannels = 64;
inline constexpr double kMinRate = 8000.0;
inline constexpr double kMaxRate = 768000.0;
inline constexpr std::size_t kMaxTextLength = 255;

// Output for "Audio/Sink", input for "Audio/Source"; nothing for any other
// node (streams, video, MIDI, virtual sources).
std::optional<NodeRole> deviceRoleOf(const PropertyMap& node);

// The transport the node's bus and form factor say; a node that says
// neither is virtual when it is a null or virtual node (or its factory is
// not a sound card's), else built in.
FourCC transportOf(const PropertyMap& node, const PropertyMap& device);

// The device configuration (name from the description, UID the node name),
// or why the node is refused.
std::expected<HardwareDeviceConfig, std::string> describeNode(const PropertyMap& node, const PropertyMap& device,
                                                              const NodeFormat& format, const GraphClock& clock);

// The server's volumes are linear gains; the system's volume scalar is the
// cubic one desktops show (0.5 on the slider is 0.125 in gain).
float scalarFromGain(float gain);
float gainFromScalar(float scalar);

}  // namespace pelorin::sim::pw
