/*
 * Turns a JSON description of the simulated machine into an AudioHardwareConfig, or into one error
 * text that names the entry at fault. fromEnvironment() chooses between the built-in machine and a
 * file, load() reads the file within type and size limits, and parse() checks the text and builds
 * the result. Each object parser first refuses unknown keys with onlyKeys(), then reads its values
 * through text(), number() and count(). The first bad value throws through fail() and parse()
 * catches it, so a caller gets a whole configuration or none.
 */
#include "AudioHardwareConfig.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <sstream>

namespace pelorin::sim {

namespace {

using nlohmann::json;

// A parse failure with the path of the entry it concerns.
struct ConfigError {
  std::string message;
};

// Unwinds to parse(), the one place that catches ConfigError, so the helpers that use it must run
// inside its try block.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ConfigError{where + ": " + what}; }

// Must run before the values of an object are read: it also proves that the JSON value is an
// object, which the at() calls that follow rely on. A misspelt optional key is an error here
// instead of silently leaving the default in place.
void onlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) fail(where, "must be an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) fail(where, "unknown key \"" + key + "\"");
  }
}

// An empty result means that the key is absent. A key that is present must hold a non-empty string
// even when it is optional, so "device": "" is refused rather than read as no device.
std::string text(const json& object, const char* key, const std::string& where, bool required) {
  if (!object.contains(key)) {
    if (required) fail(where + "." + key, "is required");
    return {};
  }
  const json& v = object.at(key);
  if (!v.is_string() || v.get<std::string>().empty()) fail(where + "." + key, "must be a non-empty string");
  return v.get<std::string>();
}

// Both bounds are inclusive. The fallback is returned without a range check, so the caller must
// pass one it can accept.
double number(const json& object, const char* key, const std::string& where, double fallback, double min,
              double max) {
  if (!object.contains(key)) return fallback;
  const json& v = object.at(key);
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < min || v.get<double>() > max) {
    std::ostringstream range;
    range << "must be a number from " << min << " to " << max;
    fail(where + "." + key, range.str());
  }
  return v.get<double>();
}

std::uint32_t count(const json& object, const char* key, const std::string& where, std::uint32_t fallback,
                    std::uint32_t min, std::uint32_t max) {
  if (!object.contains(key)) return fallback;
  const json& v = object.at(key);
  // The bounds widen to 64 bits for the comparison, so -1 is below a minimum of 0 instead of
  // wrapping to a large count. An unsigned value above the signed 64-bit range converts to a
  // negative one and is refused too. 512.0 is refused because JSON numbers with a fraction part
  // are stored as floating point.
  if (!v.is_number_integer() || v.get<std::int64_t>() < min || v.get<std::int64_t>() > max)
    fail(where + "." + key, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return static_cast<std::uint32_t>(v.get<std::int64_t>());
}

HardwareDeviceConfig::Sink parseSink(const json& j, const std::string& where) {
  // Keys are checked for all sink types together, so a "path" on a "null" sink is accepted and
  // ignored.
  onlyKeys(j, where, {"type", "path", "frames"});
  HardwareDeviceConfig::Sink sink;
  const std::string type = text(j, "type", where, true);
  if (type == "null") {
    sink.kind = HardwareDeviceConfig::Sink::Kind::Null;
  } else if (type == "wav") {
    sink.kind = HardwareDeviceConfig::Sink::Kind::WavFile;
    sink.path = text(j, "path", where, true);
  } else if (type == "memory") {
    sink.kind = HardwareDeviceConfig::Sink::Kind::Memory;
    // The default of 2,880,000 frames is one minute at 48 kHz and the maximum is one hour.
    // parseDevice() applies the byte limit afterwards, because that depends on the channel count.
    sink.memoryFrames = count(j, "frames", where, 48000 * 60, 1, 48000u * 3600);
  } else {
    fail(where + ".type", "must be \"null\", \"wav\" or \"memory\"");
  }
  return sink;
}

HardwareDeviceConfig::Source parseSource(const json& j, const std::string& where) {
  onlyKeys(j, where, {"type", "frequency", "amplitude", "path"});
  HardwareDeviceConfig::Source source;
  const std::string type = text(j, "type", where, true);
  if (type == "silence") {
    source.kind = HardwareDeviceConfig::Source::Kind::Silence;
  } else if (type == "tone") {
    source.kind = HardwareDeviceConfig::Source::Kind::Tone;
    source.frequency = number(j, "frequency", where, 440.0, 1.0, 96000.0);
    source.amplitude = static_cast<float>(number(j, "amplitude", where, 0.1, 0.0, 1.0));
  } else if (type == "wav") {
    source.kind = HardwareDeviceConfig::Source::Kind::WavFile;
    source.path = text(j, "path", where, true);
  } else {
    fail(where + ".type", "must be \"silence\", \"tone\" or \"wav\"");
  }
  return source;
}

FourCC parseTransport(const json& j, const std::string& where) {
  if (!j.contains("transport")) return transport::kBuiltIn;
  const std::string code = text(j, "transport", where, true);
  // The length counts bytes, so shorter codes need their padding: "usb" has three and is refused,
  // "usb " passes.
  if (code.size() != 4) fail(where + ".transport", "must be a four-character code such as \"bltn\" or \"usb \"");
  return fourcc(code);
}

HardwareDeviceConfig parseDevice(const json& j, const std::string& where) {
  onlyKeys(j, where,
           {"name", "uid", "manufacturer", "transport", "output", "input", "sampleRate", "sampleRates",
            "bufferFrameSize", "latency", "safetyOffset", "volume", "mute", "clockErrorPpm", "sink", "source"});
  HardwareDeviceConfig d;
  d.name = text(j, "name", where, true);
  d.uid = text(j, "uid", where, true);
  if (j.contains("manufacturer")) d.manufacturer = text(j, "manufacturer", where, true);
  d.transportType = parseTransport(j, where);
  d.outputChannels = count(j, "output", where, 0, 0, 32);
  d.inputChannels = count(j, "input", where, 0, 0, 32);
  // A direction left out counts as 0 channels, so a device must name at least one of the two.
  if (d.outputChannels == 0 && d.inputChannels == 0) fail(where, "needs \"output\" or \"input\" channels");
  d.nominalSampleRate = number(j, "sampleRate", where, 48000.0, 8000.0, 384000.0);
  if (j.contains("sampleRates")) {
    const json& rates = j.at("sampleRates");
    if (!rates.is_array() || rates.empty()) fail(where + ".sampleRates", "must be a non-empty array of rates");
    d.availableSampleRates.clear();
    // Each rate is wrapped in a one-key object so that number() can check it. The key exists, so
    // the fallback of 0 is not used, and an error reads like "devices[0].sampleRates[1].rate: must
    // be a number from 8000 to 384000".
    for (std::size_t i = 0; i < rates.size(); ++i)
      d.availableSampleRates.push_back(
          number(json{{"rate", rates[i]}}, "rate", where + ".sampleRates[" + std::to_string(i) + "]", 0, 8000.0,
                 384000.0));
  }
  // Keeps the rule that the nominal rate is among the available ones. Without "sampleRates" the
  // nominal rate is added to the default list if it is not there. A list given in the file is not
  // extended: "sampleRates": [44100] without "sampleRate" fails, because the nominal rate then
  // defaults to 48000.
  if (std::find(d.availableSampleRates.begin(), d.availableSampleRates.end(), d.nominalSampleRate) ==
      d.availableSampleRates.end()) {
    if (j.contains("sampleRates")) fail(where + ".sampleRate", "must be one of \"sampleRates\"");
    d.availableSampleRates.push_back(d.nominalSampleRate);
  }
  d.bufferFrameSize = count(j, "bufferFrameSize", where, 512, HardwareDeviceConfig::kMinBufferFrames,
                            HardwareDeviceConfig::kMaxBufferFrames);
  d.latency = count(j, "latency", where, 0, 0, 1u << 20);
  d.safetyOffset = count(j, "safetyOffset", where, 0, 0, 1u << 20);
  d.volume = static_cast<float>(number(j, "volume", where, 1.0, 0.0, 1.0));
  if (j.contains("mute")) {
    if (!j.at("mute").is_boolean()) fail(where + ".mute", "must be true or false");
    d.muted = j.at("mute").get<bool>();
  }
  d.clockErrorPpm = number(j, "clockErrorPpm", where, 0.0, -10000.0, 10000.0);
  // Needs outputChannels, both to refuse a sink on an input-only device and to work out the sink's
  // size, so it must stay after the channel counts.
  if (j.contains("sink")) {
    if (d.outputChannels == 0) fail(where + ".sink", "only output devices have a sink");
    d.sink = parseSink(j.at("sink"), where + ".sink");
    // The memory sink allocates all of it up front.
    const std::uint64_t bytes = std::uint64_t{d.sink.memoryFrames} * d.outputChannels * sizeof(float);
    // One hour in stereo is 172,800,000 x 2 x 4 = 1,382,400,000 bytes, reported as 1318 MiB and
    // refused. With 32 channels the product no longer fits 32 bits, hence the 64-bit arithmetic.
    // Other sink kinds skip the limit, as their memoryFrames is not taken from the file.
    if (d.sink.kind == HardwareDeviceConfig::Sink::Kind::Memory && bytes > AudioHardwareConfig::kMaxMemorySinkBytes)
      fail(where + ".sink.frames", "needs " + std::to_string(bytes >> 20) + " MiB for " +
                                       std::to_string(d.outputChannels) + " channels; the limit is " +
                                       std::to_string(AudioHardwareConfig::kMaxMemorySinkBytes >> 20) + " MiB");
  }
  if (j.contains("source")) {
    if (d.inputChannels == 0) fail(where + ".source", "only input devices have a source");
    d.source = parseSource(j.at("source"), where + ".source");
  }
  return d;
}

SimulatedApplicationConfig parseApplication(const json& j, const std::string& where) {
  onlyKeys(j, where, {"play", "frequency", "amplitude", "path", "device"});
  SimulatedApplicationConfig app;
  const std::string play = text(j, "play", where, true);
  if (play == "tone") {
    app.kind = SimulatedApplicationConfig::Kind::Tone;
    app.frequency = number(j, "frequency", where, 440.0, 1.0, 96000.0);
    app.amplitude = static_cast<float>(number(j, "amplitude", where, 0.2, 0.0, 1.0));
  } else if (play == "wav") {
    app.kind = SimulatedApplicationConfig::Kind::WavFile;
    app.path = text(j, "path", where, true);
  } else {
    fail(where + ".play", "must be \"tone\" or \"wav\"");
  }
  // Not compared with the configured devices, unlike the default roles, so an application may name
  // a UID that "devices" does not list.
  app.deviceUID = text(j, "device", where, false);
  return app;
}

// An empty UID passes and leaves the role to the first suitable device. Otherwise the device must
// have channels in the wanted direction: a microphone's UID as "defaultOutput" fails although the
// device exists.
void checkRole(const AudioHardwareConfig& config, const std::string& uid, bool output, const char* key) {
  if (uid.empty()) return;
  for (const auto& d : config.devices)
    if (d.uid == uid && (output ? d.outputChannels : d.inputChannels) > 0) return;
  fail(key, "\"" + uid + "\" is not an " + (output ? "output" : "input") + " device of \"devices\"");
}

}  // namespace

// Does not pass through parse(), so values set here must keep its rules by hand, such as distinct
// UIDs and at least one channel per device. The default UIDs stay empty, which selects the
// speakers and the microphone as the first device of each direction.
AudioHardwareConfig AudioHardwareConfig::builtInDefault() {
  AudioHardwareConfig config;
  HardwareDeviceConfig speakers;
  speakers.name = "Built-in Speakers";
  speakers.uid = "BuiltInSpeakerDevice";
  speakers.outputChannels = 2;
  speakers.latency = 24;
  speakers.safetyOffset = 8;
  HardwareDeviceConfig microphone;
  microphone.name = "Built-in Microphone";
  microphone.uid = "BuiltInMicrophoneDevice";
  microphone.inputChannels = 1;
  microphone.latency = 24;
  microphone.safetyOffset = 8;
  config.devices = {speakers, microphone};
  return config;
}

std::expected<AudioHardwareConfig, std::string> AudioHardwareConfig::parse(std::string_view source) {
  // With exceptions turned off, malformed text gives a discarded value instead of throwing
  // nlohmann's own exception, which the handler below would not catch.
  const json root = json::parse(source, nullptr, false);
  if (root.is_discarded()) return std::unexpected("not valid JSON");
  try {
    onlyKeys(root, "configuration", {"devices", "defaultOutput", "defaultInput", "applications"});
    AudioHardwareConfig config;
    if (!root.contains("devices") || !root.at("devices").is_array() || root.at("devices").empty())
      fail("devices", "must be a non-empty array");
    std::set<std::string> uids;
    for (std::size_t i = 0; i < root.at("devices").size(); ++i) {
      const std::string where = "devices[" + std::to_string(i) + "]";
      config.devices.push_back(parseDevice(root.at("devices")[i], where));
      if (!uids.insert(config.devices.back().uid).second) fail(where + ".uid", "is used by another device");
    }
    config.defaultOutputUID = text(root, "defaultOutput", "configuration", false);
    config.defaultInputUID = text(root, "defaultInput", "configuration", false);
    // Runs after the device loop because it searches the finished list.
    checkRole(config, config.defaultOutputUID, true, "defaultOutput");
    checkRole(config, config.defaultInputUID, false, "defaultInput");
    if (root.contains("applications")) {
      const json& apps = root.at("applications");
      if (!apps.is_array()) fail("applications", "must be an array");
      for (std::size_t i = 0; i < apps.size(); ++i)
        config.applications.push_back(parseApplication(apps[i], "applications[" + std::to_string(i) + "]"));
    }
    return config;
  } catch (const ConfigError& e) {
    return std::unexpected(e.message);
  }
}

std::expected<AudioHardwareConfig, std::string> AudioHardwareConfig::load(const std::filesystem::path& path) {
  // Only a regular file of bounded size: /dev/zero would be read until
  // memory runs out, and opening a FIFO would wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(path.string() + ": cannot be read");
  struct stat info{};
  std::string contents;
  std::string error;
  // Looks at the open descriptor rather than the path, so the file checked is the file read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "is not a regular file";
  } else {
    char chunk[65536];
    ssize_t got = 0;
    // Reads on at exactly the limit: a file of 1,048,576 bytes gets one more read, which returns
    // 0, and is accepted. One byte more ends the loop with the size above the limit. At most one
    // chunk beyond the limit is held in memory.
    while (contents.size() <= kMaxFileBytes && (got = ::read(fd, chunk, sizeof chunk)) > 0)
      contents.append(chunk, static_cast<std::size_t>(got));
    if (got < 0) error = "cannot be read";
    else if (contents.size() > kMaxFileBytes)
      error = "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
  }
  ::close(fd);
  if (!error.empty()) return std::unexpected(path.string() + ": " + error);
  auto config = parse(contents);
  if (!config) return std::unexpected(path.string() + ": " + config.error());
  return config;
}

// A named file that cannot be loaded gives an error; it does not fall back to the built-in
// machine.
std::expected<AudioHardwareConfig, std::string> AudioHardwareConfig::fromEnvironment() {
  const char* path = std::getenv(kEnvironmentVariable);
  if (!path || !*path) return builtInDefault();
  return load(path);
}

}  // namespace pelorin::sim
