/*
 * Translates between PipeWire's parameter pods and this backend's plain structs. The build
 * functions write one object through the caller's builder and return a pointer into its buffer, so
 * that buffer must outlive the use of the pod. The parse functions walk an object's properties,
 * skip values of the wrong type or out of range, and return the defaults when given null or
 * something that is not an object.
 */
#include "SpaPods.h"

#include <spa/param/audio/format-utils.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/dict.h>

#include <algorithm>
#include <cmath>

namespace pelorin::sim::pw {

const spa_pod* buildAudioFormat(spa_pod_builder& builder, std::uint32_t paramId, double rate, std::uint32_t channels) {
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  // Rounded, because a plain cast would cut 44099.9999 to 44099. The channel count below is capped
  // at what the position array holds.
  info.rate = static_cast<std::uint32_t>(std::lround(rate));
  info.channels = std::min<std::uint32_t>(channels, SPA_AUDIO_MAX_CHANNELS);
  if (info.channels == 1) {
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
  } else {
    // The third channel (c = 2) gets AUX0 and the fourth AUX1, so four channels read FL FR AUX0
    // AUX1.
    for (std::uint32_t c = 0; c < info.channels; ++c)
      info.position[c] = c == 0   ? std::uint32_t{SPA_AUDIO_CHANNEL_FL}
                         : c == 1 ? std::uint32_t{SPA_AUDIO_CHANNEL_FR}
                                  : std::uint32_t{SPA_AUDIO_CHANNEL_AUX0} + c - 2;
  }
  return spa_format_audio_raw_build(&builder, paramId, &info);
}

NodeFormat parseAudioFormat(const spa_pod* param) {
  NodeFormat format;
  if (!param || !spa_pod_is_object(param)) return format;
  const auto* object = reinterpret_cast<const spa_pod_object*>(param);
  const spa_pod_prop* prop = nullptr;
  SPA_POD_OBJECT_FOREACH(object, prop) {
    // A choice (a range of rates) says its default first.
    std::uint32_t count = 0;
    std::uint32_t choice = 0;
    const spa_pod* value = spa_pod_get_values(&prop->value, &count, &choice);
    if (count == 0) continue;
    std::int32_t number = 0;
    // Properties that are not integers, such as the sample format's id, drop out here before their
    // key is looked at. A rate range of 8000 to 192000 with the default 48000 gives 48000.
    if (spa_pod_get_int(value, &number) != 0 || number <= 0) continue;
    if (prop->key == SPA_FORMAT_AUDIO_rate) format.rate = number;
    if (prop->key == SPA_FORMAT_AUDIO_channels) format.channels = static_cast<std::uint32_t>(number);
  }
  return format;
}

NodeVolume parseProps(const spa_pod* param) {
  NodeVolume volume;
  if (!param || !spa_pod_is_object(param)) return volume;
  const auto* object = reinterpret_cast<const spa_pod_object*>(param);
  const spa_pod_prop* prop = nullptr;
  // Kept apart from the gain so that channelVolumes wins whichever of the two properties comes
  // first.
  std::optional<float> single;
  SPA_POD_OBJECT_FOREACH(object, prop) {
    switch (prop->key) {
      case SPA_PROP_volume: {
        float v = 0;
        if (spa_pod_get_float(&prop->value, &v) == 0 && std::isfinite(v) && v >= 0) single = v;
        break;
      }
      case SPA_PROP_mute: {
        bool m = false;
        if (spa_pod_get_bool(&prop->value, &m) == 0) volume.muted = m;
        break;
      }
      case SPA_PROP_channelVolumes: {
        float values[SPA_AUDIO_MAX_CHANNELS];
        const std::uint32_t n =
            spa_pod_copy_array(&prop->value, SPA_TYPE_Float, values, SPA_AUDIO_MAX_CHANNELS);
        double sum = 0;
        std::uint32_t used = 0;
        for (std::uint32_t i = 0; i < n; ++i)
          if (std::isfinite(values[i]) && values[i] >= 0) sum += values[i], ++used;
        // Channels left out of the mean still count, as setting the volumes back needs the full
        // number: 0.5, NaN and 1.0 give a count of 3 and a gain of 0.75.
        volume.channelCount = n;
        if (used > 0) volume.gain = static_cast<float>(sum / used);
        break;
      }
      default:
        break;
    }
  }
  // Tests whether a gain was found, not whether it is zero: channels all at 0 keep the gain 0 even
  // if the single volume says 1.
  if (!volume.gain) volume.gain = single;
  return volume;
}

const spa_pod* buildVolumeProps(spa_pod_builder& builder, float gain, std::uint32_t channels) {
  spa_pod_frame frame{};
  // Each property key must be followed directly by its value; popping the frame closes the object.
  spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
  if (channels == 0) {
    spa_pod_builder_prop(&builder, SPA_PROP_volume, 0);
    spa_pod_builder_float(&builder, gain);
  } else {
    float values[SPA_AUDIO_MAX_CHANNELS];
    const std::uint32_t n = std::min<std::uint32_t>(channels, SPA_AUDIO_MAX_CHANNELS);
    std::fill_n(values, n, gain);
    spa_pod_builder_prop(&builder, SPA_PROP_channelVolumes, 0);
    spa_pod_builder_array(&builder, sizeof(float), SPA_TYPE_Float, n, values);
  }
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
}

const spa_pod* buildMuteProps(spa_pod_builder& builder, bool muted) {
  spa_pod_frame frame{};
  spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
  spa_pod_builder_prop(&builder, SPA_PROP_mute, 0);
  spa_pod_builder_bool(&builder, muted);
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
}

PropertyMap propertiesOf(const spa_dict* dict) {
  PropertyMap map;
  if (!dict) return map;
  const spa_dict_item* item = nullptr;
  spa_dict_for_each(item, dict) {
    // Entries without a key or a value are left out, and a key that comes twice keeps its last
    // value.
    if (item->key && item->value) map[item->key] = item->value;
  }
  return map;
}

}  // namespace pelorin::sim::pw
