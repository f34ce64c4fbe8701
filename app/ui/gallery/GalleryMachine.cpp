/*
 * Sets up a simulated computer in a temporary folder, runs the audio engine on it and moves that
 * engine between a busy and an idle state for the pictures. The constructor prepares the folders,
 * then builds the system on a manual clock, the engine on the system and last the song's player.
 * showBusy and showIdle change the same engine one after the other, rewrite the client file and
 * end in run(), which moves audio clock and main queue forward by hand. Nothing on them advances
 * between those calls.
 */
#include "GalleryMachine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AUHostManager.h"
#include "AudioEngine.h"
#include "ClientRecordBytes.h"
#include "MediaDefaults.h"
#include "PluginHost.h"
#include "SixteenBitWav.h"
#include "SpatialAudioEngine.h"
#include "StereoEqualizer.h"
#include "clock/AudioClock.h"
#include "hal/AudioSystem.h"

namespace pelorin::ui::gallery {
namespace {

// Holds the machine apart from shared() so that shutDown() can destroy it before the process ends.
// A call of shared() after that builds a new machine.
std::unique_ptr<GalleryMachine>& sharedMachine() {
  static std::unique_ptr<GalleryMachine> machine;
  return machine;
}

sim::HardwareDeviceConfig output(const char* name, const char* uid, FourCC transport) {
  sim::HardwareDeviceConfig c;
  c.name = name;
  c.uid = uid;
  c.transportType = transport;
  c.outputChannels = 2;
  c.latency = 24;
  c.safetyOffset = 8;
  return c;
}

// The UIDs are looked up again by showBusy ("airpods") and showIdle ("speakers"), so a change here
// must be made there too.
sim::AudioHardwareConfig hardware() {
  sim::AudioHardwareConfig h;
  h.devices.push_back(output("Altavoces del portátil", "speakers", sim::transport::kBuiltIn));
  h.devices.push_back(output("AirPods Pro de Ana", "airpods", sim::transport::kBluetooth));
  h.devices.push_back(output("Beoplay H95 (Bang & Olufsen)", "beoplay", sim::transport::kBluetooth));
  sim::HardwareDeviceConfig mic;
  mic.name = "Micrófono integrado";
  mic.uid = "mic";
  mic.inputChannels = 1;
  mic.source.kind = sim::HardwareDeviceConfig::Source::Kind::Tone;
  h.devices.push_back(mic);
  h.defaultOutputUID = "airpods";
  h.defaultInputUID = "mic";
  return h;
}

// Half a minute of something song-like (a bass line, a chord and a hiss, so
// the spectrum has a shape): it plays once, under every page of the run.
void writeSong(const std::filesystem::path& path) {
  constexpr double kRate = 48000;
  // 1,440,000 frames, all held in one buffer and written in one go.
  constexpr std::uint32_t kFrames = 48000 * 30;
  auto file = recording::makeAudioFileForWriting(path, stems::sixteenBitWav(kRate, 2));
  media::PCMBuffer buffer(file->processingFormat(), kFrames);
  std::uint32_t noise = 12345;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const double t = i / kRate;
    // Unsigned arithmetic wraps at 32 bits, and the seed is fixed, so the hiss is the same in
    // every run.
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits give a value from 0 up to but not including 1; centred and scaled, the
    // hiss stays within 0.03 of zero.
    const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.06;
    const double bass = 0.35 * std::sin(2 * M_PI * 82.4 * t);
    const double chord = 0.1 * (std::sin(2 * M_PI * 329.6 * t) + std::sin(2 * M_PI * 415.3 * t) +
                                std::sin(2 * M_PI * 493.9 * t));
    const double bright = 0.04 * std::sin(2 * M_PI * 2637 * t) + 0.02 * std::sin(2 * M_PI * 7040 * t);
    // The amplitudes add up to at most 0.35 + 0.3 + 0.06 + 0.03 = 0.74, so the sum cannot clip in
    // the 16-bit file. The right channel has a quieter chord and the hiss inverted, which makes
    // the two sides differ.
    const float left = float(bass + chord + bright + hiss);
    buffer.floatChannel(0)[i] = left;
    buffer.floatChannel(1)[i] = float(bass + 0.8 * chord + bright - hiss);
  }
  buffer.setFrameLength(kFrames);
  file->write(buffer);
  file->close();
}

}  // namespace

GalleryMachine& GalleryMachine::shared() {
  auto& machine = sharedMachine();
  if (!machine) machine.reset(new GalleryMachine());
  return *machine;
}

void GalleryMachine::shutDown() { sharedMachine().reset(); }

GalleryMachine::GalleryMachine() : clock_(std::make_unique<sim::ManualAudioClock>(0)) {
  const std::filesystem::path root = root_.path().toStdString();
  const auto plugins = sim::PluginHost::pluginFolderIn(root);
  // The parent folders must exist first: the recursive copy makes the bundle's own folder but not
  // those above it.
  std::filesystem::create_directories(plugins);
  std::filesystem::copy(PELORIN_DRIVER_BUNDLE_DIR, plugins / "PelorinDriver.driver",
                        std::filesystem::copy_options::recursive);
  // writeClients writes into this same folder. It and the variable naming it are set up before the
  // system is built.
  std::filesystem::create_directories(root / "rings");
  ::setenv("PELORIN_RING_DIR", (root / "rings").c_str(), 1);
#ifdef PELORIN_GALLERY_LV2_PATH
  ::setenv("LV2_PATH", PELORIN_GALLERY_LV2_PATH, 1);
#endif

  sim::AudioSystem::Options options;
  options.hardware = hardware();
  // Only a raw pointer is passed; clock_ keeps ownership and has to outlive the system.
  options.clock = clock_.get();
  options.pluginFolder = plugins;
  system_ = std::make_unique<sim::AudioSystem>(std::move(options));
  engine_ = std::make_unique<audio::AudioEngine>(*system_, queue_);

  const auto song = root / "song.wav";
  writeSong(song);
  // When no player comes back, song_ stays empty and the machine is still built.
  if (auto player = system_->playApplication({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, song, {}}))
    song_ = *player;
  controlSettings_.token = QStringLiteral("7F3A9C21-5B6E-4D8A-9E0F-1C2B3A4D5E6F");
}

// Takes things down in the reverse of the order they were built, since the engine holds on to the
// system and the system to the clock. The queue, the clock and the temporary folder are members
// declared earlier, so they go after this body.
GalleryMachine::~GalleryMachine() {
  song_.reset();
  engine_.reset();
  system_.reset();
  ::unsetenv("PELORIN_RING_DIR");
}

// Removing a file that is not there is no error, so showIdle may come first or twice in a row.
void GalleryMachine::writeClients(bool playing) {
  const auto path = std::filesystem::path(root_.path().toStdString()) / "rings" / "pelorin_clients.bin";
  if (!playing) {
    std::filesystem::remove(path);
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  using audio::testing::clientRecordBytes;
  for (const std::string& r : {clientRecordBytes(11, 0, "Spotify", 1.0f, 0.62f),
                               clientRecordBytes(12, 0, "VLC", 1.0f, 0.0f, 1),
                               clientRecordBytes(13, 0, "Google Chrome", 1.0f, 0.3f)})
    file.write(r.data(), std::streamsize(r.size()));
}

void GalleryMachine::showBusy() {
  audio::AudioEngine& e = *engine_;
  e.equalizer().setEnabled(true);
  // Index 3 stands when no preset name holds an "&"; when several do, the last one wins.
  int preset = 3;
  for (std::size_t i = 0; i < e.presets().size(); ++i)
    if (e.presets()[i].name.find('&') != std::string::npos) preset = int(i);
  e.setCurrentPresetIndex(preset);
  e.equalizer().applyPreset(e.presets().at(std::size_t(preset)));
  e.setMuted(false);
  // The limit is raised before the volume, because 1.2 lies above the limit of 1.0 that showIdle
  // leaves behind.
  e.setMaxVolume(1.3);
  e.setVolume(1.2);
  e.setBalance(-0.3);
  e.setSelectedOutputDeviceID(system_->deviceForUID("airpods"));
  e.setMicEnabled(true);
  e.setMicVolume(0.8);
  e.spatialAudio().setEnabled(true);
  e.spatialAudio().setDryWetMix(32.4f);
  audio::StereoEqualizer& stereo = e.stereoEQ();
  stereo.setStereoMode(true);
  const double gains[] = {6, 4, 2, 0, -3, -6, 0, 3, 9, 12};
  for (int i = 0; i < 10; ++i) {
    stereo.setGain(i, audio::StereoChannel::left, gains[i]);
    // The right side is the left curve reversed, inverted and halved: band 0 gets -12 / 2 = -6 and
    // band 9 gets -6 / 2 = -3.
    stereo.setGain(i, audio::StereoChannel::right, -gains[9 - i] / 2);
  }
  audio::AUHostManager& host = e.auHost();
  const auto& components = host.availableComponents();
  // The second and third installed effects (the first is the system's
  // reverb), each loaded in full before the next.
  for (std::size_t i = 1; i < components.size() && host.hostedUnits().size() < 2; ++i) {
    host.loadUnit(components[i], [](auto) {});
    // Loading needs both the manual queue and Qt's events to be pumped here. The wait is real
    // time, at most about five seconds for each effect; one that does not end up hosted leaves
    // room for the next component.
    QElapsedTimer waited;
    waited.start();
    while (host.isLoading() && waited.elapsed() < 5000) {
      queue_.runPending();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  // The check of the flag keeps a second showBusy from switching the bypass off again.
  if (host.hostedUnits().size() == 2 && !host.hostedUnits()[1].bypass) host.toggleBypass(1);
  controlSettings_.enabled = true;
  writeClients(true);
  run();
}

// Hosted effects are removed from the front until none remain, so a later showBusy loads them
// afresh. What is not reset here, such as the dry/wet mix, keeps its last value.
void GalleryMachine::showIdle() {
  audio::AudioEngine& e = *engine_;
  e.equalizer().setEnabled(false);
  e.equalizer().setGain(2, 3.5);
  e.setCurrentPresetIndex(-1);
  e.setMuted(true);
  e.setMaxVolume(1.0);
  e.setVolume(0.64);
  e.setBalance(0);
  e.setSelectedOutputDeviceID(system_->deviceForUID("speakers"));
  e.setMicEnabled(false);
  e.spatialAudio().setEnabled(false);
  e.stereoEQ().setStereoMode(false);
  while (!e.auHost().hostedUnits().empty()) e.auHost().removeUnit(0);
  controlSettings_.enabled = false;
  writeClients(false);
  run();
}

void GalleryMachine::run() {
  // Audio and the engine's timers (the 30 Hz meter, the polls) in step.
  for (int i = 0; i < 8; ++i) {
    // Both clocks move 100 ms a step, 0.8 s a call, so the 30 s song lasts for 37 full calls.
    clock_->advance(sim::kHostTicksPerSecond / 10);
    queue_.advance(std::chrono::milliseconds(100));
  }
  engine_->nowPlaying().poll();
  queue_.runPending();
  QCoreApplication::processEvents();
}

}  // namespace pelorin::ui::gallery
