// The engine's devices: which outputs and inputs it offers, switching the
// real output, holding the virtual device as the system default output, and
// following the system when devices, defaults, rates or the virtual device
// change, or the computer wakes.
#include <QSignalSpy>
#include <chrono>
#include <cstdarg>

#include "AudioEngine.h"
#include "WakeNotifications.h"
#include "support/DeviceFixture.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;
using sim::AudioObjectID;

// Builds expected log lines in the manner of printf, so arguments must match their conversions:
// ids are unsigned (%u), and a rate given to %f has six decimals, as in 96000.000000. Text beyond
// 511 characters is cut off.
std::string format(const char* f, ...) {
  char buffer[512];
  va_list args;
  va_start(args, f);
  std::vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

// Compares whole lines, not parts of them, so a changed word or number in a log message fails the
// test.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Adds two shortcuts to the shared device fixture. `speakerId()` asks for the speakers at each
// call, so a test that unplugs them has to note the id first. `unitDevice()` gives 0 when the
// engine has no output unit, which lets a test tell what the engine has selected from where the
// sound really goes.
class AudioEngineDevicesTest : public testing::DeviceFixture {
 protected:
  AudioObjectID speakerId() { return speakers().id(); }
  // Where the output unit plays now.
  AudioObjectID unitDevice() { return engine->outputUnit() ? engine->outputUnit()->currentDevice() : 0; }
};

TEST_F(AudioEngineDevicesTest, OffersRealOutputsOnlyAndEveryInputButTheVirtualDevice) {
  makeSystem();
  // Each row pairs a device with the lists it belongs in. The two are decided separately: a device
  // may be refused as an output because of its name or transport and still be offered as an input
  // if it has input channels, as the Zoom and Teams rows show.
  const struct {
    sim::HardwareDeviceConfig config;
    bool output;
    bool input;
  } devices[] = {
      {output("ZOOM Audio Device", "zoom", sim::transport::kVirtual, 1), false, true},
      {output("My Virtual Speaker", "myv"), false, false},
      {output("Microsoft Teams Audio", "teams", sim::transport::kUSB, 2), false, true},
      {output("BlackHole 2ch", "bh"), false, false},
      {output("Studio Monitors", "studio", sim::transport::kVirtual, 2), false, true},  // by transport
      {output("Aggregate Device", "agg", sim::transport::kAggregate), false, false},
      {output("USB Headphones", "usb"), true, false},
      {output("HDMI Display", "hdmi", sim::transport::kHDMI, 2), true, true},
      {[] {
         auto c = output("Line In", "line");
         c.outputChannels = 0;
         c.inputChannels = 2;
         return c;
       }(),
       false, true},
      {[] {
         auto c = output("No Streams", "none");
         c.outputChannels = 0;
         return c;
       }(),
       false, false},
  };
  // The expected lists begin with the fixture's own speakers and microphone and grow in the order
  // the devices are added. The comparison below is of whole lists, so it checks the order too.
  QList<quint32> outputs{speakerId()};
  QList<quint32> inputs{system->hardwareDeviceByUID("mic")->id()};
  for (const auto& d : devices) {
    const AudioObjectID id = add(d.config);
    if (d.output) outputs << id;
    if (d.input) inputs << id;
  }
  AudioEngine& e = makeEngine();
  EXPECT_EQ(e.outputDevices(), outputs);
  EXPECT_EQ(e.inputDevices(), inputs);
  EXPECT_FALSE(e.outputDevices().contains(virtualDevice()));
  EXPECT_FALSE(e.inputDevices().contains(virtualDevice()));
  EXPECT_TRUE(e.isExcludedOutputDevice(system->hardwareDeviceByUID("zoom")->id()));
  EXPECT_FALSE(e.isExcludedOutputDevice(speakerId()));

  QSignalSpy spy(&e, &AudioEngine::outputDevicesChanged);
  e.refreshOutputDevices();
  EXPECT_EQ(spy.count(), 0);  // the same list notifies nobody
}

TEST_F(AudioEngineDevicesTest, SelectingAnOutputAcceptsOnlyOfferedDevices) {
  makeSystem();
  const AudioObjectID headphones = add(output("USB Headphones", "usb"));
  // Starts the headphones at 96000 Hz, unlike the speakers' 48000, so that the engine's stored
  // output rate shows which device it follows.
  system->hardwareDevice(headphones)->setAvailableSampleRates({44100.0, 96000.0});
  ASSERT_EQ(system->hardwareDevice(headphones)->setNominalSampleRate(96000.0), sim::status::kOk);
  const AudioObjectID zoom = add(output("Zoom Speaker", "zoom"));
  AudioEngine& e = makeEngine();
  ASSERT_TRUE(e.isRunning());
  const AudioObjectID vdev = virtualDevice();

  // No device, the virtual device itself, a real device that is not offered, and an id nobody has.
  // Each refusal must leave the selection, the real output and the playing unit on the speakers,
  // and say so in the log.
  for (AudioObjectID bad : {AudioObjectID{0}, vdev, zoom, AudioObjectID{9999}}) {
    SCOPED_TRACE(bad);
    e.setSelectedOutputDeviceID(bad);
    EXPECT_EQ(e.selectedOutputDeviceID(), speakerId());
    EXPECT_EQ(e.realOutputDeviceID(), speakerId());
    EXPECT_EQ(unitDevice(), speakerId());
    EXPECT_EQ(engineLog().back(), format("Not an output device: %u", bad));
  }

  const std::size_t mark = engineLog().size();
  e.setSelectedOutputDeviceID(headphones);
  EXPECT_EQ(e.selectedOutputDeviceID(), headphones);
  EXPECT_EQ(e.realOutputDeviceID(), headphones);
  EXPECT_EQ(unitDevice(), headphones);
  EXPECT_TRUE(e.outputUnit()->isRunning());
  // Selecting a real output moves only the unit. The system default stays on the virtual device,
  // through which the applications' sound reaches the engine.
  EXPECT_EQ(system->defaultOutputDevice(), vdev);
  EXPECT_EQ(e.lastOutputSampleRate(), 96000.0);  // the rate listener moved with it
  const auto lines = engineLogSince(mark);
  EXPECT_TRUE(contains(lines, format("Output AUHAL switched to device %u - USB Headphones", headphones)));

  const std::size_t again = engineLog().size();
  e.setSelectedOutputDeviceID(headphones);  // the current value: nothing
  EXPECT_EQ(engineLog().size(), again);

  // The old device's rate no longer restarts anything; the new one's does.
  ASSERT_EQ(speakers().setNominalSampleRate(44100.0), sim::status::kOk);
  settle();
  EXPECT_EQ(engineLog().size(), again);
  // The restart message names the old rate as 96000, which shows that the engine took over the
  // headphones' rate on switching rather than keeping the one of the speakers.
  ASSERT_EQ(system->hardwareDevice(headphones)->setNominalSampleRate(44100.0), sim::status::kOk);
  settle();
  EXPECT_TRUE(contains(engineLogSince(again),
                       format("Output device %u sample rate 96000.000000 -> 44100.000000 Hz, restarting output AUHAL",
                              headphones)));
}

TEST_F(AudioEngineDevicesTest, TheVirtualDeviceStaysTheDefaultWhateverTheSystemSettingsPick) {
  makeSystem();
  const AudioObjectID headphones = add(output("USB Headphones", "usb"));
  const AudioObjectID zoom = add(output("Zoom Speaker", "zoom"));
  AudioEngine& e = makeEngine();
  const AudioObjectID vdev = virtualDevice();
  ASSERT_EQ(system->defaultOutputDevice(), vdev);

  // Another output: it becomes the real output, and the default goes back.
  pickInSystemSettings(headphones);
  // The pick is read as a wish to change the real output: the selection and the unit follow it,
  // while the system default is taken back for the virtual device.
  EXPECT_EQ(e.selectedOutputDeviceID(), headphones);
  EXPECT_EQ(e.realOutputDeviceID(), headphones);
  EXPECT_EQ(unitDevice(), headphones);
  EXPECT_EQ(system->defaultOutputDevice(), vdev);
  EXPECT_TRUE(contains(engineLog(), format("System output changed to %u - USB Headphones, reclaiming...", headphones)));

  // The engine's own selection: only the default goes back.
  std::size_t mark = engineLog().size();
  pickInSystemSettings(headphones);
  EXPECT_EQ(system->defaultOutputDevice(), vdev);
  // The unit already plays on the headphones, so a switch here would only interrupt the sound.
  EXPECT_FALSE(contains(engineLogSince(mark), format("Output AUHAL switched to device %u - USB Headphones", headphones)));

  // A device the engine does not offer cannot become the real output.
  pickInSystemSettings(zoom);
  // The excluded device gets neither role: the real output stays as it was and the default is
  // still reclaimed.
  EXPECT_EQ(e.realOutputDeviceID(), headphones);
  EXPECT_EQ(system->defaultOutputDevice(), vdev);

  // The virtual device itself: nothing to do.
  mark = engineLog().size();
  pickInSystemSettings(vdev);
  EXPECT_EQ(engineLog().size(), mark);

  // After stop the real output gets the default back, and the settings are the user's again.
  e.stop();
  // Stopping has to hand the default back to a device that makes sound, since nothing would play
  // what is sent to the virtual one. From here on a pick in the settings stays, and the engine's
  // own real output no longer follows it.
  EXPECT_EQ(system->defaultOutputDevice(), headphones);
  pickInSystemSettings(speakerId());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId());
  EXPECT_EQ(e.realOutputDeviceID(), headphones);
}

TEST_F(AudioEngineDevicesTest, ConnectedOutputsTakeOverAndVanishedOnesAreReplaced) {
  makeSystem();
  AudioEngine& e = makeEngine();
  const AudioObjectID vdev = virtualDevice();

  const AudioObjectID usb = add(output("USB Headphones", "usb"));
  settle();
  // The new device is appended after the speakers and becomes the real output although the
  // speakers are still there.
  EXPECT_EQ(e.outputDevices(), (QList<quint32>{speakerId(), usb}));
  EXPECT_EQ(e.realOutputDeviceID(), usb);
  EXPECT_EQ(unitDevice(), usb);
  EXPECT_EQ(system->defaultOutputDevice(), vdev);
  EXPECT_TRUE(contains(engineLog(), format("New audio device detected: %u - USB Headphones, switching", usb)));

  // The real output goes while another comes: the newcomer takes over.
  const AudioObjectID dock = add(output("Dock", "dock"));
  // There is no `settle()` between adding the dock and removing the headphones, so the engine sees
  // both changes together. Settling in between would make the dock take over as a new device, and
  // the replacement of a vanished one would not be tested.
  system->removeHardwareDevice(usb);
  settle();
  EXPECT_EQ(e.realOutputDeviceID(), dock);
  EXPECT_TRUE(contains(engineLog(), format("Output device %u disappeared, switching to %u - Dock", usb, dock)));

  // It goes alone: the first listed device.
  system->removeHardwareDevice(dock);
  settle();
  // With no newcomer to prefer, the engine falls back to the first device of its list, the
  // speakers.
  EXPECT_EQ(e.realOutputDeviceID(), speakerId());
  EXPECT_EQ(unitDevice(), speakerId());
  EXPECT_TRUE(e.outputUnit()->isRunning());

  // Nothing left: the vanished device stays selected until one comes.
  const AudioObjectID speakers = speakerId();
  system->removeHardwareDevice(speakers);
  settle();
  EXPECT_TRUE(e.outputDevices().isEmpty());
  // The engine keeps the id of the device that is gone instead of changing to 0, and the next
  // output to appear is taken as its replacement.
  EXPECT_EQ(e.selectedOutputDeviceID(), speakers);
  EXPECT_EQ(e.realOutputDeviceID(), speakers);
  // Has a different UID from the old speakers, so it is accepted as a new output and not because
  // it is recognised as the old one.
  const AudioObjectID back = add(output("Speakers again", "spk2"));
  settle();
  EXPECT_EQ(e.realOutputDeviceID(), back);
  EXPECT_TRUE(e.outputUnit()->isRunning());

  // The input list follows too, also when stopped.
  e.stop();
  // One input channel besides its outputs puts the headset in both lists. They are kept up to date
  // while the engine is stopped; only the switching needs it to run.
  const AudioObjectID headset = add(output("Headset", "headset", sim::transport::kBluetooth, 1));
  settle();
  EXPECT_TRUE(e.inputDevices().contains(headset));
  EXPECT_TRUE(e.outputDevices().contains(headset));
  EXPECT_EQ(e.realOutputDeviceID(), back);  // no switching while stopped
}

TEST_F(AudioEngineDevicesTest, ARateChangeOfTheRealOutputRestartsTheUnit) {
  makeSystem();
  AudioEngine& e = makeEngine();
  const std::size_t mark = engineLog().size();
  ASSERT_EQ(speakers().setNominalSampleRate(44100.0), sim::status::kOk);
  settle();
  const std::vector<std::string> expected = {
      format("Output device %u sample rate 48000.000000 -> 44100.000000 Hz, restarting output AUHAL", speakerId()),
      "Reported pipeline latency to driver: 3087 frames (~64.312500 ms)",
  };
  // Compares everything logged since the mark, so a second restart or an extra line fails too. The
  // latency's milliseconds are counted at 48000 Hz whatever the device's rate: 3087 / 48000 =
  // 0.0643125 s.
  EXPECT_EQ(engineLogSince(mark), expected);
  EXPECT_EQ(e.lastOutputSampleRate(), 44100.0);
  EXPECT_TRUE(e.outputUnit()->isRunning());
  // The restarted unit begins by filling its buffer again instead of playing at once.
  EXPECT_TRUE(e.renderer().isPrimingOutput());

  // Stopped: the listener is gone.
  e.stop();
  const std::size_t after = engineLog().size();
  ASSERT_EQ(speakers().setNominalSampleRate(48000.0), sim::status::kOk);
  settle();
  EXPECT_EQ(engineLog().size(), after);
}

TEST_F(AudioEngineDevicesTest, ARateChangeOfTheVirtualDeviceRetunesTheResamplingAndReprimes) {
  makeSystem();
  AudioEngine& e = makeEngine();
  auto player = system->playApplication({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
  ASSERT_TRUE(player);
  // One second of simulated time lets the renderer fill its buffer and start playing. Without it
  // the renderer would still be priming from the start, and the check after the rate change would
  // prove nothing.
  clock.advance(sim::kHostTicksPerSecond);
  ASSERT_FALSE(e.renderer().isPrimingOutput());  // playing

  // "nsrt" is the selector of the nominal sample rate. It is set on the device itself, as another
  // program would do it, so the engine has to learn of it through its listener.
  ASSERT_EQ(sim::setProperty(*system, virtualDevice(), at("nsrt"), 96000.0), sim::status::kOk);
  settle();
  EXPECT_EQ(e.driverSampleRate(), 96000.0);
  // The microphone path writes to the same virtual device, so its target rate has to move together
  // with the output's.
  EXPECT_EQ(e.micTargetSampleRate(), 96000.0);
  EXPECT_TRUE(e.renderer().isPrimingOutput());
  const auto log = engineLog();
  // Guards the index `size() - 2` below, which would wrap around on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Driver (virtual device) sample rate 48000.000000 -> 96000.000000 Hz");
  EXPECT_EQ(log.back(), "Reported pipeline latency to driver: 3087 frames (~64.312500 ms)");

  clock.advance(sim::kHostTicksPerSecond);
  EXPECT_FALSE(e.renderer().isPrimingOutput());  // playing again, at the new rate
}

TEST_F(AudioEngineDevicesTest, TheLatencyIsReportedAgainWithTheCushionOfTheVirtualDevicesNewRate) {
  makeSystem();
  AudioEngine& e = makeEngine();
  // Read from the ring file, where the driver gets it, and not from the engine's own state.
  const std::uint32_t at48k = ringFile().reportedLatency;
  ASSERT_EQ(at48k, 3087u);
  // At the highest rates the render path keeps more than the 2048-frame
  // cushion for its 512-frame blocks; the driver must hear of it.
  for (const double rate : {176400.0, 192000.0, 96000.0, 48000.0}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(sim::setProperty(*system, virtualDevice(), at("nsrt"), rate), sim::status::kOk);
    settle();
    ASSERT_EQ(e.driverSampleRate(), rate);
    // The second argument is the ratio of the virtual device's rate to the speakers' 48000: 3.675,
    // 4, 2 and 1 for the four rates. Ending at 48000 also checks that the figure comes down again.
    const auto cushion = OutputRenderer::effectiveCushion(512, rate / 48000.0);
    // Only the cushion's share changes. Of the 3087 frames at the start, 2048 are cushion and the
    // other 1039 stay, so each rate must report 1039 plus its own cushion.
    EXPECT_EQ(ringFile().reportedLatency, at48k - 2048 + cushion);
  }
}

TEST_F(AudioEngineDevicesTest, WakeRestartsTheOutputAfterOneAndAHalfSeconds) {
  makeSystem();
  AudioEngine& e = makeEngine();
  const AudioObjectID vdev = virtualDevice();
  queue.advance(2s);
  std::size_t mark = engineLog().size();
  workspace::WakeNotifications::shared().postDidWake();
  // Runs what is due without moving the time: the wake is logged at once, but the restart has to
  // wait.
  queue.runPending();
  EXPECT_EQ(engineLogSince(mark), std::vector<std::string>{"System woke - revalidating audio device and restarting output"});
  // One millisecond short of the delay nothing more may have happened; the next one brings the
  // total to 1500 ms and sets off the whole restart.
  queue.advance(1499ms);
  EXPECT_EQ(engineLog().size(), mark + 1);
  queue.advance(1ms);
  // The order is part of the check: the virtual device is looked up again before it is made the
  // default, and the unit restarts only after that. Here the lookup finds the same id, hence
  // changed=false.
  const std::vector<std::string> expected = {
      "System woke - revalidating audio device and restarting output",
      format("Revalidating Pelorin device %u -> %u (changed=false)", vdev, vdev),
      format("setSystemDefaultOutput(%u): 0", vdev),
      "Reported pipeline latency to driver: 3087 frames (~64.312500 ms)",
      format("Wake: restarted output AUHAL on device %u - Speakers", speakerId()),
      // The microphone is re-armed last, whatever happened to the output.
      "Mic capture: authorization status = 3 (0=notDetermined,1=restricted,2=denied,3=authorized)",
      "Mic capture: armed, gating on virtual mic consumption",
  };
  EXPECT_EQ(engineLogSince(mark), expected);
  EXPECT_TRUE(e.outputUnit()->isRunning());
  EXPECT_EQ(system->defaultOutputDevice(), vdev);

  // With no output left the restart is skipped and said so.
  system->removeHardwareDevice(speakerId());
  settle();
  mark = engineLog().size();
  workspace::WakeNotifications::shared().postDidWake();
  queue.advance(1500ms);
  const auto afterWake = engineLogSince(mark);
  EXPECT_NE(std::find(afterWake.begin(), afterWake.end(), "Wake: no real output device found"), afterWake.end());
  // The missing output ends only the output's part of the restart; the microphone is still armed
  // again afterwards.
  EXPECT_EQ(afterWake.back(), "Mic capture: armed, gating on virtual mic consumption");

  // Stopped: wake does nothing.
  e.stop();
  mark = engineLog().size();
  workspace::WakeNotifications::shared().postDidWake();
  queue.advance(2s);
  EXPECT_EQ(engineLog().size(), mark);
}

TEST_F(AudioEngineDevicesTest, ARestartedAudioServerIsFoundAgainByTheUID) {
  makeSystem();
  AudioEngine& e = makeEngine();
  const AudioObjectID before = virtualDevice();
  queue.advance(1s);
  ASSERT_TRUE(system->restartAudioServer().empty());
  const AudioObjectID after = virtualDevice();
  // The test depends on this: were the id the same after the restart, an engine that kept using
  // its old id would pass as well.
  ASSERT_NE(after, before);
  settle();
  queue.advance(250ms);  // the next poll tick finds the old device dead
  EXPECT_EQ(e.pelorinDeviceID(), after);
  EXPECT_EQ(system->defaultOutputDevice(), after);
  EXPECT_TRUE(contains(engineLog(), format("Revalidating Pelorin device %u -> %u (changed=true)", before, after)));

  // The new device's volume reaches the engine through its listeners.
  setDeviceVolume(0.4f);
  settle();
  queue.advance(50ms);
  // The volume travels as a float. 0.4f widened to double is about 0.400000006, which is too far
  // from the double 0.4 for this comparison, so the expected value takes the same conversion.
  EXPECT_DOUBLE_EQ(e.volume(), static_cast<double>(0.4f));
}

TEST_F(AudioEngineDevicesTest, AMissingVirtualDeviceIsReportedOnEveryPollTick) {
  makeSystem();
  AudioEngine& e = makeEngine();
  queue.advance(1s);
  system->pluginHost()->unloadAll();
  settle();
  const std::size_t mark = engineLog().size();
  // Two ticks of the 250 ms poll, hence the message twice: the search is repeated for as long as
  // the device is missing.
  queue.advance(500ms);
  EXPECT_EQ(engineLogSince(mark),
            (std::vector<std::string>{"Revalidate: Pelorin device not found", "Revalidate: Pelorin device not found"}));
  // Losing the virtual device does not stop the engine, so a later tick can still look for it.
  EXPECT_TRUE(e.isRunning());
}

}  // namespace
}  // namespace pelorin::audio
