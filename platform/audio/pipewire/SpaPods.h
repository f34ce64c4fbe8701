#pragma once
// The few parameter objects this backend builds and reads: an interleaved
// 32-bit float audio format, and a node's volume and mute. Reading checks
// every field's type: a node may announce anything.
#include <cstdint>
#include <optional>
#include <vector>

#include "NodeDescription.h"

struct spa_pod;
struct spa_pod_builder;
struct spa_dict;

namespace pelorin::sim::pw {

// An EnumFormat (or Format) object: F32 interleaved at `rate` with
// `channels` channels (FL FR for two, MONO for one, AUX positions beyond).
// `rate` 0 leaves the rate to the graph.
const spa_pod* buildAudioFormat(spa_pod_builder& builder, std::uint32_t paramId, double rate, std::uint32_t channels);

// Channels and rate of a Format or EnumFormat object (0 where absent or not
// a plain number).
NodeFormat parseAudioFormat(const spa_pod* param);

struct NodeVolume {
  std::optional<float> gain;  // the mean of the channel volumes (or the volume)
  std::optional<bool> muted;
  std::uint32_t channelCount = 0;  // of channelVolumes, for setting them back
};
NodeVolume parseProps(const spa_pod* param);

// A Props object setting every channel's volume to `gain` (or the single
// volume when `channels` is 0), or the mute.
const spa_pod* buildVolumeProps(spa_pod_builder& builder, float gain, std::uint32_t channels);
const spa_pod* buildMuteProps(spa_pod_builder& builder, bool muted);

PropertyMap propertiesOf(const spa_dict* dict);

}  // namespace pelorin::sim::pw
