/*
 * Turns an API request's method, path and body text into a JSON answer about the audio engine,
 * changing the engine first for POST requests. The call operator passes the request to route(),
 * which picks a handler by exact comparison, and the server then frames the returned JSON as an
 * HTTP response. Read handlers write engine state through JsonText; change handlers parse the
 * body, refuse what does not fit, apply the rest and answer through answer(). The routes keep no
 * state beyond a server reference and a weak engine pointer, so every handler has to cope with an
 * engine that is gone.
 */
#include "ControlRoutes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

#include "AudioEngine.h"
#include "HTTPServer.h"
#include "JsonText.h"

namespace pelorin::shell {

using audio::AudioEngine;

namespace {

// The body as a JSON object; nothing when it is absent or anything else.
std::optional<QJsonObject> jsonObject(const std::optional<QString>& body) {
  // Handlers can pass their optional body straight in: an absent body, a syntax error and a
  // top-level array such as [1] all end as nothing, so one test in the caller covers them.
  if (!body) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

// A JSON number that is finite; booleans, texts and the rest are not numbers.
std::optional<double> number(const QJsonValue& value) {
  // There is no conversion from other JSON types: the text "5" and the value true are refused, and
  // so is the undefined value that a missing key yields.
  if (!value.isDouble()) return std::nullopt;
  const double n = value.toDouble();
  return std::isfinite(n) ? std::optional(n) : std::nullopt;
}

// A number without a fractional part that fits the range.
std::optional<std::int64_t> integer(const QJsonValue& value, double low, double high) {
  // The range is tested while the value is still a double, because casting a double that does not
  // fit the integer type is undefined. With the range 0 to 10, 3.0 gives 3, while 3.5 and 11 give
  // nothing.
  const auto n = number(value);
  if (!n || std::trunc(*n) != *n || *n < low || *n > high) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

// The default limits are two to the power of 53 either way, the span in which a double holds every
// whole number exactly. Beyond it, neighbouring integers would collapse into one value.
std::optional<std::int64_t> integer(const QJsonValue& value) { return integer(value, -9007199254740992.0, 9007199254740992.0); }

// Switch bodies are searched as plain text: "true" anywhere switches on,
// else "false" anywhere switches off, else the switch is flipped.
bool switchValue(const QString& body, bool current) {
  // "true" is tested first, so it wins when a body holds both words. {"enabled":false} switches
  // off, and a body with neither word, such as {}, turns an enabled switch off and a disabled one
  // on. The match is case-sensitive.
  if (body.contains(QLatin1String("true"))) return true;
  if (body.contains(QLatin1String("false"))) return false;
  return !current;
}

// Builds a flat JSON object in the order given. The values are inserted as they stand, so they
// must already be JSON: texts go through jsonString first, while literals and numbers are passed
// bare. {{"ok", "true"}, {"enabled", "false"}} becomes {"ok":true,"enabled":false}.
QByteArray answer(std::initializer_list<std::pair<const char*, QByteArray>> fields) {
  QByteArray json = "{";
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) json += ',';
    first = false;
    json += jsonString(QString::fromUtf8(key)) + ':' + value;
  }
  return json + '}';
}

QByteArray boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

// The server is held by reference and must outlive this object, which holds when the routes are
// stored in that same server. The engine pointer turns null by itself when the engine is
// destroyed.
ControlRoutes::ControlRoutes(const HTTPServer& server, AudioEngine* engine) : server_(server), engine_(engine) {}

QByteArray ControlRoutes::ok(const QByteArray& json) const { return server_.makeResponse(200, json); }

QByteArray ControlRoutes::operator()(const QString& method, const QString& path,
                                     const std::optional<QString>& body) const {
  // An empty result is the only sign of an unknown route. A handler must therefore return some
  // JSON even on failure, or its request would be answered 404.
  const QByteArray result = route(method, path, body);
  if (!result.isEmpty()) return ok(result);
  return server_.makeResponse(404, jsonError("Not found: " + path));
}

// The route's JSON, or empty for an unknown route.
QByteArray ControlRoutes::route(const QString& method, const QString& path, const std::optional<QString>& body) const {
  const bool get = method == QLatin1String("GET");
  const bool post = method == QLatin1String("POST");
  // Shared wrapper for the read routes: it takes a pointer to the handler, checks that the engine
  // still exists and passes it on by reference, so the read handlers need no null test of their
  // own.
  const auto gets = [&](QByteArray (ControlRoutes::*read)(AudioEngine&) const) {
    QPointer<AudioEngine> engine = engine_;  // held for this one request
    return engine ? (this->*read)(*engine) : jsonError("Engine not available");
  };
  // Method and path must both match exactly, including case and a trailing slash. "/api/volume"
  // appears twice, as a read for GET and a change for POST; a PUT to it falls through to the empty
  // result.
  if (get && path == QLatin1String("/api/status")) return gets(&ControlRoutes::status);
  if (get && path == QLatin1String("/api/eq")) return gets(&ControlRoutes::equalizer);
  if (get && path == QLatin1String("/api/eq/presets")) return gets(&ControlRoutes::presets);
  if (get && path == QLatin1String("/api/volume"))
    return gets(&ControlRoutes::volume);
  if (get && path == QLatin1String("/api/spatial")) return gets(&ControlRoutes::spatial);
  if (get && path == QLatin1String("/api/devices")) return gets(&ControlRoutes::devices);
  if (post && path == QLatin1String("/api/eq/enabled")) return setEqualizerEnabled(body);
  if (post && path == QLatin1String("/api/eq/band")) return setBand(body);
  if (post && path == QLatin1String("/api/eq/preset")) return applyPreset(body);
  if (post && path == QLatin1String("/api/volume")) return setVolume(body);
  if (post && path == QLatin1String("/api/balance")) return setBalance(body);
  if (post && path == QLatin1String("/api/spatial/enabled")) return setSpatialEnabled(body);
  if (post && path == QLatin1String("/api/spatial/environment")) return setEnvironment(body);
  if (post && path == QLatin1String("/api/spatial/mix")) return setMix(body);
  if (post && path == QLatin1String("/api/device")) return setDevice(body);
  return {};
}

// The keys come out in the order of the calls. The microphone peak goes through field32, so it is
// written with the digits a 32-bit real needs and not those of its widened double.
QByteArray ControlRoutes::status(AudioEngine& e) const {
  return JsonText()
      .beginObject()
      .field("status", "ok")
      .field("eq_enabled", e.equalizer().isEnabled())
      .field("volume", e.volume())
      .field("balance", e.balance())
      .field("spatial_enabled", e.spatialAudio().isEnabled())
      .field("sample_rate", e.sampleRate())
      .field("bands", e.equalizer().bandCount())
      .field("mic_enabled", e.micEnabled())
      .field("mic_capturing", e.isCapturingMic())
      .field("mic_permission_denied", e.micPermissionDenied())
      .field32("mic_peak", e.displayMicPeak())
      .field("mic_read_cycles", e.micReadCycles())
      .endObject()
      .text();
}

// The index written for a band is its position in the engine's list, the same number setBand
// expects back. The filter type is sent as the number of its enum value, so renumbering that enum
// changes what clients see.
QByteArray ControlRoutes::equalizer(AudioEngine& e) const {
  JsonText json;
  json.beginObject().field("enabled", e.equalizer().isEnabled()).field("global_gain", e.equalizer().globalGain());
  json.beginArray("bands");
  const auto& bands = e.equalizer().bands();
  for (std::size_t i = 0; i < bands.size(); ++i)
    json.beginObject()
        .field("index", static_cast<std::int64_t>(i))
        .field("frequency", bands[i].frequency)
        .field("gain", bands[i].gain)
        .field("q", bands[i].q)
        .field("filter_type", static_cast<int>(bands[i].filterType))
        .field("bypass", bands[i].bypass)
        .endObject();
  return json.endArray().endObject().text();
}

// The index is the one applyPreset takes. A preset is active when its position equals the engine's
// current index, so at most one is marked, and none when that index lies outside the list.
QByteArray ControlRoutes::presets(AudioEngine& e) const {
  JsonText json;
  json.beginObject().beginArray("presets");
  const auto& presets = e.presets();
  for (std::size_t i = 0; i < presets.size(); ++i)
    json.beginObject()
        .field("index", static_cast<std::int64_t>(i))
        .field("name", QString::fromStdString(presets[i].name))
        .field("active", static_cast<int>(i) == e.currentPresetIndex())
        .endObject();
  return json.endArray().endObject().text();
}

QByteArray ControlRoutes::volume(AudioEngine& e) const {
  return JsonText().beginObject().field("volume", e.volume()).field("balance", e.balance()).endObject().text();
}

// The mix is written at 32-bit width, as setMix does in its answer, so both routes print the same
// digits for the same value.
QByteArray ControlRoutes::spatial(AudioEngine& e) const {
  const auto& reverb = e.spatialAudio();
  return JsonText()
      .beginObject()
      .field("enabled", reverb.isEnabled())
      .field("environment", reverb.environmentText())
      .field32("dry_wet_mix", reverb.dryWetMix())
      .endObject()
      .text();
}

// The id goes through the unsigned 32-bit overload, which widens it to 64 bits, so ids above
// 2147483647 do not come out negative. Clients send this id back to setDevice.
QByteArray ControlRoutes::devices(AudioEngine& e) const {
  JsonText json;
  json.beginObject().beginArray("devices");
  for (const quint32 id : e.outputDevices())
    json.beginObject()
        .field("id", static_cast<std::uint32_t>(id))
        .field("name", e.deviceName(id))
        .field("active", id == e.selectedOutputDeviceID())
        .endObject();
  return json.endArray().endObject().text();
}

// A body is required here, even one that merely flips the switch. The answer reads the state back
// from the equalizer after the change and does not repeat the request.
QByteArray ControlRoutes::setEqualizerEnabled(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  if (!e || !body) return jsonError("Missing body");
  auto& eq = e->equalizer();
  eq.setEnabled(switchValue(*body, eq.isEnabled()));
  return answer({{"ok", "true"}, {"enabled", boolean(eq.isEnabled())}});
}

// Without a body nothing changes and the current state is reported; an empty object such as {}
// does count as a body and flips the switch.
QByteArray ControlRoutes::setSpatialEnabled(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  if (!e) return jsonError("Engine not available");
  auto& reverb = e->spatialAudio();
  if (body) reverb.setEnabled(switchValue(*body, reverb.isEnabled()));  // applies the bypass
  return answer({{"ok", "true"}, {"enabled", boolean(reverb.isEnabled())}});
}

// The body is not parsed: it is searched for the raw name of each environment, and the first one
// found in list order is applied. Should one name ever be contained in another, their order in
// that list would decide.
QByteArray ControlRoutes::setEnvironment(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  if (!e || !body) return jsonError("Missing body");
  for (const auto room : audio::kAllSpatialEnvironments) {
    const auto raw = audio::rawValue(room);
    // The name comes as a pointer and a length, and both are passed on so that no terminating zero
    // is needed.
    if (!body->contains(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())))) continue;
    e->spatialAudio().setEnvironment(room);
    return answer({{"ok", "true"}, {"environment", jsonString(e->spatialAudio().environmentText())}});
  }
  return jsonError("Unknown environment");
}

// Changes one band's gain, frequency and q, of which any may be left out; only the index is
// required. A body with just the index is accepted and changes nothing.
QByteArray ControlRoutes::setBand(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  const auto object = jsonObject(body);
  const QByteArray invalid = jsonError("Invalid band data");
  if (!e || !object) return invalid;
  const auto index = integer(object->value("index"));
  if (!index) return invalid;
  // Every value is checked before any is applied: a request changes all or nothing.
  std::optional<double> values[3];
  const char* keys[3] = {"gain", "frequency", "q"};
  for (int k = 0; k < 3; ++k) {
    const QJsonValue value = object->value(QLatin1String(keys[k]));
    // Undefined means the key is missing, which is allowed. A key that is present with null or a
    // text is not skipped: it fails number() and refuses the whole request.
    if (value.isUndefined()) continue;
    values[k] = number(value);
    if (!values[k]) return invalid;
  }
  auto& eq = e->equalizer();
  // An index outside the bands changes nothing and is still answered with ok. The test uses the
  // 64-bit value, before the cast to int: 4294967296 would otherwise shrink to 0 and change the
  // first band.
  if (*index < 0 || *index >= eq.bandCount()) return answer({{"ok", "true"}});
  const int band = static_cast<int>(*index);
  if (values[0]) eq.setGain(band, *values[0]);
  if (values[1]) eq.setFrequency(band, *values[1]);
  if (values[2]) eq.setQ(band, *values[2]);
  return answer({{"ok", "true"}});
}

QByteArray ControlRoutes::applyPreset(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  const auto object = jsonObject(body);
  if (!e || !object) return jsonError("Invalid preset index");
  // The count is made a double before 1 is subtracted, so an empty list gives the range 0 to -1,
  // which refuses every index. In the unsigned size type the subtraction would wrap to a huge
  // limit.
  const auto count = static_cast<double>(e->presets().size());
  const auto index = integer(object->value("index"), 0, count - 1);
  if (!index) return jsonError("Invalid preset index");
  // A copy, so the name used in the answer does not depend on what the two following calls do to
  // the engine's list.
  const audio::EqualizerPreset preset = e->presets()[static_cast<std::size_t>(*index)];
  e->equalizer().applyPreset(preset);
  // Applying the bands goes to the equalizer alone; this index is what presets() compares to mark
  // the active entry.
  e->setCurrentPresetIndex(static_cast<int>(*index));
  return answer({{"ok", "true"}, {"preset", jsonString(QString::fromStdString(preset.name))}});
}

// A number outside the range is limited, not refused: 2 sets 1.5 and -1 sets 0. The answer carries
// the number as it was sent, so the volume in force is read with GET.
QByteArray ControlRoutes::setVolume(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  const auto object = jsonObject(body);
  const auto volume = object ? number(object->value("volume")) : std::nullopt;
  if (!e || !volume) return jsonError("Invalid volume");
  e->setVolume(std::max(std::min(*volume, 1.5), 0.0));
  return answer({{"ok", "true"}, {"volume", jsonNumber(*volume)}});
}

// Works as setVolume does, with limits of -1 and 1: a request for -3 sets -1, and the answer
// repeats -3.0.
QByteArray ControlRoutes::setBalance(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  const auto object = jsonObject(body);
  const auto balance = object ? number(object->value("balance")) : std::nullopt;
  if (!e || !balance) return jsonError("Invalid balance");
  e->setBalance(std::clamp(*balance, -1.0, 1.0));
  return answer({{"ok", "true"}, {"balance", jsonNumber(*balance)}});
}

// The value is narrowed to 32 bits before it is limited to 0 to 100. 250 sets 100, whereas 1e39,
// finite as a double, becomes infinite as a float and is refused before the limit could turn it
// into 100.
QByteArray ControlRoutes::setMix(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  const auto object = jsonObject(body);
  const auto mix = object ? number(object->value("mix")) : std::nullopt;
  // A finite double can still overflow the 32-bit real.
  if (!e || !mix || !std::isfinite(static_cast<float>(*mix))) return jsonError("Invalid mix value");
  const auto mix32 = static_cast<float>(*mix);
  e->spatialAudio().setDryWetMix(std::clamp(mix32, 0.0f, 100.0f));
  return answer({{"ok", "true"}, {"dry_wet_mix", jsonNumber32(mix32)}});
}

QByteArray ControlRoutes::setDevice(const std::optional<QString>& body) const {
  QPointer<AudioEngine> e = engine_;
  const auto object = jsonObject(body);
  const QByteArray invalid = jsonError("Invalid device ID");
  if (!e || !object) return invalid;
  // The upper limit is the largest unsigned 32-bit value, so the cast below keeps the number
  // intact. 4294967296 is refused here and cannot wrap round to device 0.
  const auto id = integer(object->value("id"), 0, 4294967295.0);
  if (!id) return invalid;
  // Only a device the engine offers for output can be chosen.
  const auto device = static_cast<quint32>(*id);
  // The list is asked for again on this request, so a device that has disappeared since the client
  // read it is refused.
  if (!e->outputDevices().contains(device)) return invalid;
  e->setSelectedOutputDeviceID(device);
  return answer({{"ok", "true"}});
}

// The server stores its own copy of the routes, which refers back to that server. Calling this
// again replaces the earlier table and with it the engine it was bound to.
void installControlRoutes(HTTPServer& server, AudioEngine& engine) {
  server.setRouteTable(ControlRoutes(server, &engine));
}

}  // namespace pelorin::shell
