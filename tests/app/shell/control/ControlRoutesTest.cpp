// The control API over real loopback sockets, against the real engine on
// the simulated audio system with the driver installed: every route's exact
// answer and what it does to the engine.
#include "ControlRoutes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "HTTPServer.h"
#include "RawClient.h"
#include "ExtraOutputFixture.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

using audio::AudioEngine;
using audio::BandConfig;

// Sends hand-written HTTP requests to a listening server, compares the JSON answers as exact text,
// then reads the engine to see what the request really changed. Tests go through call() or post(),
// which check the status line and the length header and hand back only the body. Because whole
// strings are compared, key order and number format are fixed along with the values. Refused input
// is still answered with status 200 and an error object; 404 is kept for a method and path that
// match no route.
constexpr const char* kRoutesToken = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
// A device name that is markup and has a quotation mark.
constexpr const char* kOddName = "Estudio \"B\" <img src=x onerror=alert(1)>";

class ControlRoutesTest : public testing::ExtraOutputFixture {
 protected:
  // The order matters: the routes are bound to an existing engine, and the token and routes are in
  // place before the server starts to listen.
  void SetUp() override {
    makeEngineWithOutput(kOddName);
    settings.token = kRoutesToken;
    server = std::make_unique<HTTPServer>(nullptr, 0);
    server->setSettings(&settings);
    installControlRoutes(*server, *engine);
    ASSERT_TRUE(server->startServer());
  }

  // The JSON body of one request (the status line must be the expected one).
  std::string call(const std::string& method, const std::string& path, const std::optional<std::string>& body = {},
                   const char* statusLine = "HTTP/1.1 200 OK") {
    // The body, if there is one, simply follows the blank line; no Content-Length is sent.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + kRoutesToken +
                          "\r\nContent-Type: application/json\r\n\r\n";
    if (body) request += *body;
    const std::string answer = testing::roundTrip(server->port(), request);
    // Without a line end, find() gives npos and the whole answer is compared, so an empty answer
    // fails here with a readable message. It is EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), statusLine) << method << " " << path;
    const auto headerEnd = answer.find("\r\n\r\n");
    // Without this return, npos + 4 would wrap round to 3 and the wrong part of the answer would
    // be taken as the body. The text returned matches no expected JSON, so the caller's comparison
    // fails too.
    if (headerEnd == std::string::npos) return "<no answer>";
    const std::string json = answer.substr(headerEnd + 4);
    // The length is in bytes, as size() is. The line end in the search text keeps a length of 12
    // from matching 120.
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(json.size()) + "\r\n"), std::string::npos);
    return json;
  }
  // Leaving the body out is not the same as sending "{}": several routes answer the two
  // differently.
  std::string post(const std::string& path, const std::optional<std::string>& body = {}) {
    return call("POST", path, body);
  }

  // Valid only while the engine exists; a test that resets it must not call this afterwards.
  AudioEngine& e() { return *engine; }

  // Declared before the server, which keeps its address, so that it is destroyed after the server.
  MemoryControlSettings settings;
  std::unique_ptr<HTTPServer> server;
};

TEST_F(ControlRoutesTest, ReadRoutesAnswerTheEngineStateInKeyOrder) {
  // The two bands differ in each field that is answered, so a mixed-up field or index would show.
  // Their Uuid is not part of the answer; a band is known by its index.
  e().equalizer().setBands({BandConfig{Uuid(), 32, -1.5, 1, audio::FilterType::peakingEQ, false},
                            BandConfig{Uuid(), 16000, 3.25, 0.7, audio::FilterType::highShelf, true}});
  e().equalizer().setGlobalGain(-2);
  e().setVolume(0.5);
  e().setBalance(-0.25);
  e().spatialAudio().setEnvironment(audio::SpatialEnvironment::largeRoom);
  // As a float this is about 33.29999924, yet the answer below must read 33.3, so the mix may not
  // be widened to double and printed in full.
  e().spatialAudio().setDryWetMix(33.3f);
  e().equalizer().setEnabled(false);
  e().setMicEnabled(false);

  // Measured values keep a decimal point even when whole, as in 48000.0, while counts such as
  // bands are plain integers.
  EXPECT_EQ(call("GET", "/api/status"),
            "{\"status\":\"ok\",\"eq_enabled\":false,\"volume\":0.5,\"balance\":-0.25,\"spatial_enabled\":false,"
            "\"sample_rate\":48000.0,\"bands\":2,\"mic_enabled\":false,\"mic_capturing\":false,"
            "\"mic_permission_denied\":false,\"mic_peak\":0.0,\"mic_read_cycles\":0}");
  // The filter type is answered as a number: 0 for peakingEQ and 2 for highShelf.
  EXPECT_EQ(call("GET", "/api/eq"),
            "{\"enabled\":false,\"global_gain\":-2.0,\"bands\":[{\"index\":0,\"frequency\":32.0,\"gain\":-1.5,\"q\":1.0,"
            "\"filter_type\":0,\"bypass\":false},{\"index\":1,\"frequency\":16000.0,\"gain\":3.25,\"q\":0.7,"
            "\"filter_type\":2,\"bypass\":true}]}");
  EXPECT_EQ(call("GET", "/api/volume"), "{\"volume\":0.5,\"balance\":-0.25}");
  EXPECT_EQ(call("GET", "/api/spatial"), "{\"enabled\":false,\"environment\":\"Sala grande\",\"dry_wet_mix\":33.3}");
  // Both flags were false above; turning them on shows that the answers follow the engine and are
  // not constants.
  e().equalizer().setEnabled(true);
  e().setMicEnabled(true);
  const std::string status = call("GET", "/api/status");
  EXPECT_NE(status.find("\"eq_enabled\":true,"), std::string::npos) << status;
  EXPECT_NE(status.find("\"mic_enabled\":true,"), std::string::npos) << status;
  // rfind() with position 0 can match only at the start, so a result of 0 means "starts with".
  EXPECT_EQ(call("GET", "/api/eq").rfind("{\"enabled\":true,", 0), 0u);

  e().setCurrentPresetIndex(2);
  const auto presets = QJsonDocument::fromJson(QByteArray::fromStdString(call("GET", "/api/eq/presets")));
  const QJsonArray list = presets.object()["presets"].toArray();
  ASSERT_EQ(list.size(), static_cast<qsizetype>(e().presets().size()));
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Exactly three keys, so an added one is noticed as well as a missing one.
    EXPECT_EQ(list[i].toObject().keys().size(), 3);
    EXPECT_EQ(list[i]["index"].toInt(), i);
    EXPECT_EQ(list[i]["name"].toString().toStdString(), e().presets()[static_cast<std::size_t>(i)].name);
    EXPECT_EQ(list[i]["active"].toBool(), i == 2);
  }
  // Key order has to be checked on the raw text, because QJsonObject keeps its keys sorted and
  // loses the order sent.
  EXPECT_EQ(call("GET", "/api/eq/presets").rfind("{\"presets\":[{\"index\":0,\"name\":\"" + e().presets()[0].name +
                                                   "\",\"active\":false},{\"index\":1,",
                                               0),
            0u);
}

TEST_F(ControlRoutesTest, DevicesAreValidJsonWhateverTheirNames) {
  const auto devices = e().outputDevices();
  ASSERT_EQ(devices.size(), 2);
  // The output with the odd name comes second, after the Speakers, which are the active device.
  const auto odd = devices[1];
  std::string expected = "{\"devices\":[";
  expected += "{\"id\":" + std::to_string(devices[0]) + ",\"name\":\"Speakers\",\"active\":true},";
  expected += "{\"id\":" + std::to_string(odd) +
              ",\"name\":\"Estudio \\\"B\\\" <img src=x onerror=alert(1)>\",\"active\":false}]}";
  const std::string body = call("GET", "/api/devices");
  EXPECT_EQ(body, expected);
  // Parsing must give back the original name: the quotation marks are escaped on the way, the
  // angle brackets go through as they are.
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body))["devices"][1]["name"].toString(), kOddName);
}

TEST_F(ControlRoutesTest, VolumeAndBalanceAreLimitedButAnsweredAsReceived) {
  struct Case {
    // A null body means that the request is sent without one.
    const char* path;
    const char* body;
    std::string answer;
    double volume, balance;
  };
  // The rows run in order on one engine, and the last two columns are the state after the row, so
  // a refused row repeats the values before it. Volume is held to 0 to 1.5 and balance to -1 to 1,
  // while the answer repeats the number received: 2 is stored as 1.5 but answered as 2.0. A number
  // in quotes, a boolean or 1e999, which is beyond the range of a double, is refused.
  const Case cases[] = {
      {"/api/volume", "{\"volume\":2}", "{\"ok\":true,\"volume\":2.0}", 1.5, 0},
      {"/api/volume", "{\"volume\":-1}", "{\"ok\":true,\"volume\":-1.0}", 0, 0},
      {"/api/volume", "{\"volume\":0.3}", "{\"ok\":true,\"volume\":0.3}", 0.3, 0},
      {"/api/volume", "{\"volume\":\"0.9\"}", "{\"error\":\"Invalid volume\"}", 0.3, 0},
      {"/api/volume", "{\"volume\":true}", "{\"error\":\"Invalid volume\"}", 0.3, 0},
      {"/api/volume", "{\"volume\":1e999}", "{\"error\":\"Invalid volume\"}", 0.3, 0},
      {"/api/volume", "{\"volume\":NaN}", "{\"error\":\"Invalid volume\"}", 0.3, 0},
      {"/api/volume", "[0.9]", "{\"error\":\"Invalid volume\"}", 0.3, 0},
      {"/api/volume", nullptr, "{\"error\":\"Invalid volume\"}", 0.3, 0},
      {"/api/balance", "{\"balance\":0.25}", "{\"ok\":true,\"balance\":0.25}", 0.3, 0.25},
      {"/api/balance", "{\"balance\":-3}", "{\"ok\":true,\"balance\":-3.0}", 0.3, -1},
      {"/api/balance", "{\"balance\":1e-05}", "{\"ok\":true,\"balance\":1e-05}", 0.3, 1e-05},
      {"/api/balance", "{\"balance\":null}", "{\"error\":\"Invalid balance\"}", 0.3, 1e-05},
      {"/api/balance", "{}", "{\"error\":\"Invalid balance\"}", 0.3, 1e-05},
  };
  for (const auto& c : cases) {
    // The null case is turned into nullopt first, since a std::string must not be built from a
    // null pointer.
    EXPECT_EQ(post(c.path, c.body ? std::optional<std::string>(c.body) : std::nullopt), c.answer)
        << c.path << " " << (c.body ? c.body : "no body");
    EXPECT_DOUBLE_EQ(e().volume(), c.volume) << c.body;
    EXPECT_DOUBLE_EQ(e().balance(), c.balance) << c.body;
  }
}

TEST_F(ControlRoutesTest, SwitchesReadTheirBodyAsText) {
  auto& eq = e().equalizer();
  eq.setEnabled(false);
  EXPECT_EQ(post("/api/eq/enabled", "{\"enabled\":true}"), "{\"ok\":true,\"enabled\":true}");
  EXPECT_TRUE(eq.isEnabled());
  EXPECT_EQ(post("/api/eq/enabled", "{\"enabled\":false}"), "{\"ok\":true,\"enabled\":false}");
  EXPECT_FALSE(eq.isEnabled());
  // The equalizer is off at this point, so this shows that a body without a value switches it on.
  // The spatial switch below treats unclear text the other way and goes off.
  EXPECT_EQ(post("/api/eq/enabled", "{}"), "{\"ok\":true,\"enabled\":true}");
  EXPECT_EQ(post("/api/eq/enabled"), "{\"error\":\"Missing body\"}");
  EXPECT_TRUE(eq.isEnabled());

  auto& reverb = e().spatialAudio();
  // A missing body counts as "off" here, where the equalizer's switch answers an error and keeps
  // its state.
  EXPECT_EQ(post("/api/spatial/enabled"), "{\"ok\":true,\"enabled\":false}");
  EXPECT_FALSE(reverb.isEnabled());
  EXPECT_EQ(post("/api/spatial/enabled", "{\"enabled\":true}"), "{\"ok\":true,\"enabled\":true}");
  EXPECT_TRUE(reverb.isEnabled());
  EXPECT_EQ(post("/api/spatial/enabled", "x"), "{\"ok\":true,\"enabled\":false}");
  EXPECT_FALSE(reverb.isEnabled());

  EXPECT_EQ(post("/api/spatial/environment", "\"Catedral\""), "{\"ok\":true,\"environment\":\"Catedral\"}");
  EXPECT_EQ(reverb.environment(), audio::SpatialEnvironment::cathedral);
  // Case counts: the environment is called "Sala grande", so this spelling is unknown and the
  // cathedral stays.
  EXPECT_EQ(post("/api/spatial/environment", "Sala Grande"), "{\"error\":\"Unknown environment\"}");
  EXPECT_EQ(post("/api/spatial/environment"), "{\"error\":\"Missing body\"}");
  EXPECT_EQ(reverb.environment(), audio::SpatialEnvironment::cathedral);

  // The mix is limited to 100, but the answer repeats the 150 received.
  EXPECT_EQ(post("/api/spatial/mix", "{\"mix\":150}"), "{\"ok\":true,\"dry_wet_mix\":150.0}");
  EXPECT_FLOAT_EQ(reverb.dryWetMix(), 100.0f);
  EXPECT_EQ(post("/api/spatial/mix", "{\"mix\":12.1}"), "{\"ok\":true,\"dry_wet_mix\":12.1}");
  EXPECT_FLOAT_EQ(reverb.dryWetMix(), 12.1f);
  // 1e300 is a finite double but far too large for the float that holds the mix, so it is refused
  // and not limited to 100.
  for (const char* bad : {"{\"mix\":false}", "{\"mix\":\"5\"}", "{\"mix\":1e300}", "{\"mix\":[]}"})
    EXPECT_EQ(post("/api/spatial/mix", bad), "{\"error\":\"Invalid mix value\"}") << bad;
  EXPECT_FLOAT_EQ(reverb.dryWetMix(), 12.1f);
}

TEST_F(ControlRoutesTest, BandEditsNeedAnIntegerIndexAndNumbers) {
  auto& eq = e().equalizer();
  ASSERT_EQ(eq.bandCount(), 10);
  // A copy, not a reference, so that it still holds the old bands when compared after the edits.
  const auto before = eq.bands();
  const std::string invalid = "{\"error\":\"Invalid band data\"}";
  // A whole number outside the list is answered with ok and changes nothing; only a missing or
  // wrongly typed value is an error.
  EXPECT_EQ(post("/api/eq/band", "{\"index\":99,\"gain\":3}"), "{\"ok\":true}");
  EXPECT_EQ(post("/api/eq/band", "{\"index\":-1,\"gain\":3}"), "{\"ok\":true}");
  // One bad field refuses the whole edit: with "q" set to true, the valid gain of 3 is not applied
  // either.
  for (const char* bad : {"{\"gain\":3}", "{\"index\":1.5,\"gain\":3}", "{\"index\":\"1\",\"gain\":3}",
                          "{\"index\":1,\"gain\":\"3\"}", "{\"index\":1,\"gain\":3,\"q\":true}", "not json"})
    EXPECT_EQ(post("/api/eq/band", bad), invalid) << bad;
  EXPECT_EQ(post("/api/eq/band"), invalid);
  EXPECT_EQ(eq.bands(), before);

  EXPECT_EQ(post("/api/eq/band", "{\"index\":1,\"gain\":3,\"frequency\":90,\"q\":2}"), "{\"ok\":true}");
  EXPECT_DOUBLE_EQ(eq.bands()[1].gain, 3);
  EXPECT_DOUBLE_EQ(eq.bands()[1].frequency, 90);
  EXPECT_DOUBLE_EQ(eq.bands()[1].q, 2);
  EXPECT_EQ(eq.bands()[0], before[0]);
}

TEST_F(ControlRoutesTest, PresetsAreChosenByIndexWithinTheList) {
  const int count = static_cast<int>(e().presets().size());
  e().setCurrentPresetIndex(0);
  const auto bandsBefore = e().equalizer().bands();
  // The count itself is the first index past the end; valid ones run from 0 to count - 1.
  const std::vector<std::string> bads = {"{\"index\":-1}", "{\"index\":" + std::to_string(count) + "}",
                                        "{\"index\":2.5}", "{\"index\":\"2\"}", "{}"};
  for (const std::string& bad : bads)
    EXPECT_EQ(post("/api/eq/preset", bad), "{\"error\":\"Invalid preset index\"}") << bad;
  EXPECT_EQ(e().currentPresetIndex(), 0);
  EXPECT_EQ(e().equalizer().bands(), bandsBefore);

  const auto& preset = e().presets()[3];
  EXPECT_EQ(post("/api/eq/preset", "{\"index\":3}"), "{\"ok\":true,\"preset\":\"" + preset.name + "\"}");
  EXPECT_EQ(e().currentPresetIndex(), 3);
  // Checked with ASSERT because the loop below indexes both lists by the preset's size.
  ASSERT_EQ(e().equalizer().bandCount(), static_cast<int>(preset.bands.size()));
  for (std::size_t i = 0; i < preset.bands.size(); ++i)
    EXPECT_DOUBLE_EQ(e().equalizer().bands()[i].gain, preset.bands[i].gain);
}

TEST_F(ControlRoutesTest, OutputDeviceMustBeOneOfTheOutputs) {
  const auto devices = e().outputDevices();
  const auto odd = devices[1];
  const std::string invalid = "{\"error\":\"Invalid device ID\"}";
  // The engine's own device is refused, as it is not among the outputs. 4294967296 is 2^32, which
  // would become 0 if cut to 32 bits. The last two use the number of a real output, so only the
  // fraction or the quotation marks can be the reason for the refusal.
  for (const std::string& bad : {std::string("{\"id\":") + std::to_string(e().pelorinDeviceID()) + "}",
                                std::string("{\"id\":999999}"), std::string("{\"id\":-1}"),
                                std::string("{\"id\":4294967296}"), std::string("{\"id\":") + std::to_string(odd) + ".5}",
                                std::string("{\"id\":\"") + std::to_string(odd) + "\"}"})
    EXPECT_EQ(post("/api/device", bad), invalid) << bad;
  EXPECT_EQ(e().selectedOutputDeviceID(), devices[0]);
  EXPECT_EQ(post("/api/device", "{\"id\":" + std::to_string(odd) + "}"), "{\"ok\":true}");
  EXPECT_EQ(e().selectedOutputDeviceID(), odd);
}

TEST_F(ControlRoutesTest, UnknownRoutesAnswer404WithThePath) {
  // This path exists for POST, and the next one for GET: a route matches on method and path
  // together.
  EXPECT_EQ(call("GET", "/api/eq/enabled", {}, "HTTP/1.1 404 Not Found"), "{\"error\":\"Not found: /api/eq/enabled\"}");
  EXPECT_EQ(call("POST", "/api/status", {}, "HTTP/1.1 404 Not Found"), "{\"error\":\"Not found: /api/status\"}");
  // The query is not split off, so it makes the path unknown, and its quotation marks are escaped
  // in the answer.
  EXPECT_EQ(call("GET", "/api/status?x=\"1\"", {}, "HTTP/1.1 404 Not Found"),
            "{\"error\":\"Not found: /api/status?x=\\\"1\\\"\"}");
  EXPECT_EQ(call("GET", "/api/volume/", {}, "HTTP/1.1 404 Not Found"), "{\"error\":\"Not found: /api/volume/\"}");
}

TEST_F(ControlRoutesTest, WithoutTheEngineRoutesAnswerTheirErrors) {
  engine->stop();
  // The server and its routes outlive the engine here, so the routes have to notice that it is
  // gone and not use a stale reference.
  engine.reset();
  EXPECT_EQ(call("GET", "/api/status"), "{\"error\":\"Engine not available\"}");
  EXPECT_EQ(call("GET", "/api/devices"), "{\"error\":\"Engine not available\"}");
  EXPECT_EQ(post("/api/spatial/enabled"), "{\"error\":\"Engine not available\"}");
  // From here on the bodies are well formed; these routes give the same error for a missing engine
  // as for bad input.
  EXPECT_EQ(post("/api/eq/enabled", "true"), "{\"error\":\"Missing body\"}");
  EXPECT_EQ(post("/api/volume", "{\"volume\":1}"), "{\"error\":\"Invalid volume\"}");
  EXPECT_EQ(post("/api/device", "{\"id\":1}"), "{\"error\":\"Invalid device ID\"}");
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QCoreApplication)
