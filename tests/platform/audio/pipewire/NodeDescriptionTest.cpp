// What a PipeWire node is to the audio system: sinks and sources become
// devices named by their description with their node name as UID; the
// transport comes from the bus and form factor, null and virtual nodes
// that say neither are virtual (so the engine never offers them as
// outputs); what a node announces is outside input, and a rate of 0, a
// million channels or a name that is no text refuse the node.
#include <gtest/gtest.h>

#include "NodeDescription.h"

namespace pelorin::sim::pw {
namespace {

// Properties of an ordinary stereo sound card sink. Entries in extra replace those of the same
// key, so a case states only what differs; a key can be emptied this way but not removed.
PropertyMap sink(PropertyMap extra = {}) {
  PropertyMap props{{"media.class", "Audio/Sink"}, {"node.name", "alsa_output.pci-0000_00_1f.3.analog-stereo"},
                    {"node.description", "Audio interno Estéreo analógico"}, {"api.alsa.path", "front:0"},
                    {"audio.channels", "2"}};
  for (auto& [k, v] : extra) props[k] = v;
  return props;
}

TEST(NodeDescription, SinksAndSourcesAreDevicesAndNothingElseIs) {
  struct Case {
    const char* mediaClass;
    std::optional<NodeRole> role;
  };
  // The class must match in full: "Audio/Source/Virtual" begins like a source and is still no
  // device.
  for (const Case& c : {Case{"Audio/Sink", NodeRole::Output}, Case{"Audio/Source", NodeRole::Input},
                        Case{"Stream/Output/Audio", std::nullopt}, Case{"Stream/Input/Audio", std::nullopt},
                        Case{"Video/Source", std::nullopt}, Case{"Audio/Source/Virtual", std::nullopt},
                        Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.mediaClass);
    EXPECT_EQ(deviceRoleOf({{"media.class", c.mediaClass}}), c.role);
  }
}

TEST(NodeDescription, ASoundCardSinkIsAnOutputDeviceNamedByItsDescription) {
  // The node has given no format yet, so the channel count comes from its audio.channels property,
  // and rate and buffer size from the graph.
  const auto config = describeNode(sink(), {}, {}, GraphClock{44100, 256});
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->name, "Audio interno Estéreo analógico");
  EXPECT_EQ(config->uid, "alsa_output.pci-0000_00_1f.3.analog-stereo");
  EXPECT_EQ(config->outputChannels, 2u);
  EXPECT_EQ(config->inputChannels, 0u);
  EXPECT_EQ(config->nominalSampleRate, 44100.0);  // the graph's, until the node says its own
  EXPECT_EQ(config->bufferFrameSize, 256u);
  EXPECT_EQ(config->transportType, transport::kBuiltIn);

  // A format from the node itself wins: 6 channels replace the property's 2, and 96000 Hz replaces
  // the graph's rate.
  const auto running = describeNode(sink(), {}, NodeFormat{6, 96000}, GraphClock{});
  ASSERT_TRUE(running);
  EXPECT_EQ(running->outputChannels, 6u);
  EXPECT_EQ(running->nominalSampleRate, 96000.0);
}

TEST(NodeDescription, TheTransportComesFromTheBusAndFormFactor) {
  struct Case {
    const char* what;
    PropertyMap node;
    PropertyMap device;
    FourCC transport;
  };
  // The second map holds the properties of the device behind the node, so bus and form factor
  // count from either place. The plain sink() of the test above names neither and is built in,
  // while the loopback, which also lacks an ALSA path, is virtual. In the last case the stated bus
  // outweighs the null sink factory.
  const Case cases[] = {
      {"USB on the node", sink({{"device.bus", "usb"}}), {}, transport::kUSB},
      {"USB on its device", sink(), {{"device.bus", "usb"}}, transport::kUSB},
      {"Bluetooth", sink({{"api.bluez5.address", "00:11:22:33:44:55"}}), {}, transport::kBluetooth},
      {"Bluetooth bus", sink(), {{"device.bus", "bluetooth"}}, transport::kBluetooth},
      {"HDMI", sink(), {{"device.form-factor", "hdmi"}}, transport::kHDMI},
      {"internal", sink({{"device.form-factor", "internal"}}), {}, transport::kBuiltIn},
      {"null sink", {{"media.class", "Audio/Sink"}, {"node.name", "null"}, {"factory.name", "support.null-audio-sink"}},
       {}, transport::kVirtual},
      {"virtual node", sink({{"node.virtual", "true"}}), {}, transport::kVirtual},
      {"loopback (no card)", {{"media.class", "Audio/Sink"}, {"node.name", "effect_input.eq"}}, {}, transport::kVirtual},
      {"null sink that says its bus", {{"media.class", "Audio/Sink"}, {"node.name", "n"},
                                       {"factory.name", "support.null-audio-sink"}, {"device.bus", "usb"}},
       {}, transport::kUSB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(transportOf(c.node, c.device), c.transport);
  }
}

TEST(NodeDescription, NodesThatMakeNoSenseAreRefusedWithAReason) {
  struct Case {
    const char* what;
    PropertyMap node;
    NodeFormat format;
  };
  // Most cases spoil one property of a node that is otherwise accepted. The node name is checked
  // more strictly than the description, because it becomes the UID and has no substitute. The
  // format case shows that 1000 channels are refused even though the node's own property says 2.
  const Case cases[] = {
      {"rate 0", sink({{"audio.rate", "0"}}), {}},
      {"negative rate", sink({{"audio.rate", "-48000"}}), {}},
      {"rate no number", sink({{"audio.rate", "fast"}}), {}},
      {"rate too high", sink({{"audio.rate", "5000000"}}), {}},
      {"a million channels", sink({{"audio.channels", "1000000"}}), {}},
      {"channels no number", sink({{"audio.channels", "two"}}), {}},
      {"fractional channels", sink({{"audio.channels", "2.5"}}), {}},
      {"zero channels", sink({{"audio.channels", "0"}}), {}},
      {"format with too many channels", sink(), NodeFormat{1000, 0}},
      {"no node name", {{"media.class", "Audio/Sink"}, {"node.description", "x"}}, {}},
      {"node name not UTF-8", sink({{"node.name", "bad\xff\xfe"}}), {}},
      {"node name with a line break", sink({{"node.name", "a\nb"}}), {}},
      {"not a device", {{"media.class", "Stream/Output/Audio"}, {"node.name", "x"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto config = describeNode(c.node, {}, c.format, GraphClock{});
    EXPECT_FALSE(config) << c.what;
    // The error is read only after a refusal, since a successful result holds none.
    if (!config) {
      EXPECT_FALSE(config.error().empty());
    }
  }
}

TEST(NodeDescription, NamesAreCleanBoundedTextWithTheNodeNameAsLastResort) {
  // The name is taken from the description, then the nick, then the node name, and an empty text
  // counts as missing.
  const auto noDescription = describeNode(sink({{"node.description", ""}, {"node.nick", ""}}), {}, {}, GraphClock{});
  ASSERT_TRUE(noDescription);
  EXPECT_EQ(noDescription->name, "alsa_output.pci-0000_00_1f.3.analog-stereo");

  const auto control = describeNode(sink({{"node.description", "Alta\tvoces\x1b[31m"}}), {}, {}, GraphClock{});
  ASSERT_TRUE(control);
  // The tab and the escape character are dropped; the printable rest of the escape sequence stays.
  EXPECT_EQ(control->name, "Altavoces[31m");

  // A lone \xc3 is the first byte of a two-byte UTF-8 character without its second, so the whole
  // description is passed over for the nick.
  const auto broken = describeNode(sink({{"node.description", "\xc3"}, {"node.nick", "Nick"}}), {}, {}, GraphClock{});
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->name, "Nick");

  // A long name is cut on a character boundary, never inside "é".
  std::string longName(kMaxTextLength - 1, 'a');
  // Each "é" takes two bytes, so the first would end one byte past the limit. Cutting at exactly
  // kMaxTextLength would split it, so the name ends one byte earlier, after the last "a".
  longName += "éééé";
  const auto cut = describeNode(sink({{"node.description", longName}}), {}, {}, GraphClock{});
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->name.size(), kMaxTextLength);
  EXPECT_EQ(cut->name, std::string(kMaxTextLength - 1, 'a'));
}

TEST(NodeDescription, TheVolumeScalarIsTheCubicOneDesktopsShow) {
  // Gain is the scalar cubed, 0.5 * 0.5 * 0.5 = 0.125, and the way back is the cube root.
  EXPECT_FLOAT_EQ(gainFromScalar(0.5f), 0.125f);
  EXPECT_FLOAT_EQ(scalarFromGain(0.125f), 0.5f);
  EXPECT_FLOAT_EQ(scalarFromGain(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(scalarFromGain(3.0f), 1.0f);  // above unity shows as full
  // The cube root of -1 is -1, so the scalar has to be limited to 0 from below as well.
  EXPECT_FLOAT_EQ(scalarFromGain(-1.0f), 0.0f);
  // NaN becomes silence; it would otherwise pass through the multiplication as NaN.
  EXPECT_FLOAT_EQ(gainFromScalar(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  // There and back must give the same scalar, or a volume read and written again would creep; the
  // tolerance covers float rounding.
  for (float s : {0.0f, 0.1f, 0.33f, 0.9f, 1.0f}) EXPECT_NEAR(scalarFromGain(gainFromScalar(s)), s, 1e-6f);
}

}  // namespace
}  // namespace pelorin::sim::pw
