/*
 * Reads the property maps of a node and its device and turns them into a device configuration, or
 * into the reason for refusing the node. describeNode leads: it takes the role from the media
 * class, then the names, channels, rate and transport, each falling back from the most specific
 * source to a default. Numbers out of range are refused, whereas display text is cleaned and
 * shortened. The functions keep no state. The two volume conversions at the end are independent of
 * the rest.
 */
#include "NodeDescription.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/Utf8.h"

namespace pelorin::sim::pw {
namespace {

// A property of the node, else of its device.
std::string either(const PropertyMap& node, const PropertyMap& device, const char* key) {
  // An empty value on the node counts as absent, so the device's value is used then too.
  std::string value = valueOf(node, key);
  return value.empty() ? valueOf(device, key) : value;
}

// A whole number written in the property, if it is one.
std::optional<double> numberOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  // The whole text must be consumed: "48000" passes, "48000 Hz" does not. Fractions pass as well,
  // so callers that need a whole number check that themselves. from_chars also accepts "inf" and
  // "nan", hence the isfinite test.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "[ FL FR ]" or "FL,FR": the number of positions named.
std::uint32_t positionCount(const std::string& text) {
  std::uint32_t count = 0;
  bool inWord = false;
  for (char c : text) {
    const bool word = c != ' ' && c != ',' && c != '[' && c != ']' && c != '\t';
    // Counts the starts of words: in "[ FL FR ]" the count rises at the F of FL and at the F of
    // FR, giving 2. "[ ]" gives 0, which describeNode treats as not said.
    if (word && !inWord) ++count;
    inWord = word;
  }
  return count;
}

// Text for the interface: valid UTF-8 (else nothing), no control
// characters, at most kMaxTextLength bytes cut on a character boundary.
std::string cleanText(const std::string& text) {
  if (!isValidUtf8(text)) return {};
  std::string clean = text;
  // The cast keeps bytes from 0x80 up, which would be negative where char is signed; dropping
  // single ASCII bytes cannot split a multi-byte character.
  std::erase_if(clean, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (clean.size() > kMaxTextLength) {
    // Steps back while the first byte cut off is a continuation byte. With a two-byte character at
    // bytes 254 and 255, end moves from 255 to 254 and the character goes whole.
    std::size_t end = kMaxTextLength;
    while (end > 0 && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) --end;
    clean.resize(end);
  }
  return clean;
}

}  // namespace

std::string valueOf(const PropertyMap& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

std::optional<NodeRole> deviceRoleOf(const PropertyMap& node) {
  const std::string mediaClass = valueOf(node, "media.class");
  if (mediaClass == "Audio/Sink") return NodeRole::Output;
  if (mediaClass == "Audio/Source") return NodeRole::Input;
  return std::nullopt;
}

FourCC transportOf(const PropertyMap& node, const PropertyMap& device) {
  const std::string bus = either(node, device, "device.bus");
  const std::string formFactor = either(node, device, "device.form-factor");
  // The order decides when properties disagree: a USB device with the form factor "hdmi" is USB.
  // The null, virtual and sound card tests count only when neither bus nor form factor is given.
  if (bus == "usb") return transport::kUSB;
  if (bus == "bluetooth" || !either(node, device, "api.bluez5.address").empty()) return transport::kBluetooth;
  if (formFactor == "hdmi") return transport::kHDMI;
  if (!bus.empty() || !formFactor.empty()) return transport::kBuiltIn;
  const std::string factory = valueOf(node, "factory.name");
  const bool soundCard = !either(node, device, "api.alsa.path").empty() || !either(node, device, "api.alsa.card").empty();
  if (factory == "support.null-audio-sink" || valueOf(node, "node.virtual") == "true" || !soundCard)
    return transport::kVirtual;
  return transport::kBuiltIn;
}

std::expected<HardwareDeviceConfig, std::string> describeNode(const PropertyMap& node, const PropertyMap& device,
                                                              const NodeFormat& format, const GraphClock& clock) {
  const auto role = deviceRoleOf(node);
  if (!role) return std::unexpected("not an audio sink or source");
  HardwareDeviceConfig config;
  config.uid = valueOf(node, "node.name");
  // The UID is refused rather than repaired: it must come through cleanText unchanged, so that it
  // stays exactly the node's own name.
  if (config.uid.empty() || config.uid.size() > kMaxTextLength || cleanText(config.uid) != config.uid)
    return std::unexpected("no usable node name");
  // The first text that is not empty after cleaning wins. node.name has passed the check above, so
  // the name cannot end up empty.
  for (const char* key : {"node.description", "node.nick", "node.name"})
    if (config.name.empty()) config.name = cleanText(valueOf(node, key));
  const std::string vendor = either(node, device, "device.vendor.name");
  config.manufacturer = vendor.empty() ? std::string() : cleanText(vendor);

  // Channels: what the format says, else the property, else the positions.
  std::uint32_t channels = format.channels;
  // The property is read only when the format gave no count, so a bad audio.channels does not
  // matter once the format is known. "2.5" parses but fails the floor test.
  if (channels == 0) {
    const std::string text = valueOf(node, "audio.channels");
    if (!text.empty()) {
      const auto n = numberOf(text);
      if (!n || *n < 1 || *n > kMaxChannels || std::floor(*n) != *n)
        return std::unexpected("channel count " + text.substr(0, 32) + " out of range");
      channels = static_cast<std::uint32_t>(*n);
    }
  }
  if (channels == 0) channels = positionCount(valueOf(node, "audio.position"));
  if (channels == 0) channels = 2;
  // Checked again here, since a count from the format or from the positions has not been compared
  // with the limit yet.
  if (channels > kMaxChannels) return std::unexpected("channel count " + std::to_string(channels) + " out of range");

  // Rate: what the node runs at, else what it asks for, else the graph's.
  // A rate the node names must be one.
  double rate = format.rate;
  // Unlike the channel count, audio.rate is checked even when the format already gave a rate: "0"
  // refuses a node that runs at 48000.
  if (const std::string text = valueOf(node, "audio.rate"); !text.empty()) {
    const auto r = numberOf(text);
    if (!r) return std::unexpected("rate " + text.substr(0, 32) + " is no number");
    if (!(*r >= kMinRate && *r <= kMaxRate)) return std::unexpected("rate " + text.substr(0, 32) + " out of range");
    if (rate == 0) rate = *r;
  }
  if (rate == 0) rate = clock.rate;
  // Written as a negation so that a NaN from the format or the clock is refused too.
  if (!(rate >= kMinRate && rate <= kMaxRate)) return std::unexpected("rate " + std::to_string(rate) + " out of range");

  config.transportType = transportOf(node, device);
  (*role == NodeRole::Output ? config.outputChannels : config.inputChannels) = channels;
  config.nominalSampleRate = rate;
  config.availableSampleRates = {rate};
  config.bufferFrameSize = std::clamp(clock.quantum, HardwareDeviceConfig::kMinBufferFrames,
                                      HardwareDeviceConfig::kMaxBufferFrames);
  return config;
}

float scalarFromGain(float gain) {
  // Zero, negative and NaN gains all fail this comparison and become 0. Otherwise 0.125 gives 0.5,
  // and a boost such as 8 has the cube root 2 and is clamped to 1.
  if (!(gain > 0.0f)) return 0.0f;
  return std::clamp(std::cbrt(gain), 0.0f, 1.0f);
}

float gainFromScalar(float scalar) {
  // NaN is replaced before the clamp, which would let it through because its comparisons are all
  // false.
  const float s = std::clamp(std::isnan(scalar) ? 0.0f : scalar, 0.0f, 1.0f);
  return s * s * s;
}

}  // namespace pelorin::sim::pw
