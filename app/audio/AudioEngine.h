#pragma once
// The program's audio core and the owner of every audio service object. The
// constructor does all the work at once: it creates the owned objects, lists
// the devices, binds the shortcuts and sets up the output path (the output
// ring, the output unit on the real output device with the render path as
// its callback, the 30 Hz meter timer and the latency report to the driver).
// stop() tears the output path down again.
//
// Everything here runs on the main queue. The render thread never reads a
// published property: the change handlers copy what it needs into the
// real-time mirrors at once, and the meter tick copies the stem and reverb
// switches.
#include "log/Logger.h"

#include <QList>
#include <atomic>
#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <vector>

#include "AUHostManager.h"
#include "AudioRecorder.h"
#include "Equalizer.h"
#include "EqualizerPreset.h"
#include "HTTPServer.h"
#include "HotkeyManager.h"
#include "NowPlayingMonitor.h"
#include "MicInputRenderer.h"
#include "MicRingMapping.h"
#include "OutputRenderer.h"
#include "ProcessWorkspace.h"
#include "PropertyListenerSet.h"
#include "RealtimeMirrors.h"
#include "RecordingHistory.h"
#include "ReverbStage.h"
#include "ScreenRecorder.h"
#include "TapAudioSource.h"
#include "SharedRingFile.h"
#include "SpatialAudioEngine.h"
#include "SpectrumAnalyzer.h"
#include "StemSeparator.h"
#include "StereoEqualizer.h"
#include "WakeNotifications.h"
#include "hal/AudioSystem.h"
#include "queue/MainQueue.h"

namespace pelorin::audio {

using recording::AudioRecorder;
using recording::RecordingHistory;
// The shortcut manager and the control server belong to the application
// shell; the engine owns them, binds the shortcuts' actions and hands itself
// to the server's routes.
using shell::HotkeyAction;
using shell::HotkeyManager;
using shell::HTTPServer;

class AudioEngine : public QObject {
  Q_OBJECT
  Q_PROPERTY(int currentPresetIndex READ currentPresetIndex WRITE setCurrentPresetIndex NOTIFY currentPresetIndexChanged)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(bool isMuted READ isMuted WRITE setMuted NOTIFY isMutedChanged)
  Q_PROPERTY(double balance READ balance WRITE setBalance NOTIFY balanceChanged)
  Q_PROPERTY(double maxVolume READ maxVolume WRITE setMaxVolume NOTIFY maxVolumeChanged)
  Q_PROPERTY(float displayOutputPeak READ displayOutputPeak NOTIFY displayOutputPeakChanged)
  Q_PROPERTY(float displayMicPeak READ displayMicPeak NOTIFY displayMicPeakChanged)
  Q_PROPERTY(bool micEnabled READ micEnabled WRITE setMicEnabled NOTIFY micEnabledChanged)
  Q_PROPERTY(double sampleRate READ sampleRate NOTIFY sampleRateChanged)
  Q_PROPERTY(QList<quint32> inputDevices READ inputDevices NOTIFY inputDevicesChanged)
  Q_PROPERTY(quint32 selectedInputDeviceID READ selectedInputDeviceID WRITE setSelectedInputDeviceID NOTIFY
                 selectedInputDeviceIDChanged)
  Q_PROPERTY(double micVolume READ micVolume WRITE setMicVolume NOTIFY micVolumeChanged)
  Q_PROPERTY(QList<quint32> outputDevices READ outputDevices NOTIFY outputDevicesChanged)
  Q_PROPERTY(quint32 selectedOutputDeviceID READ selectedOutputDeviceID WRITE setSelectedOutputDeviceID NOTIFY
                 selectedOutputDeviceIDChanged)
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(quint32 realOutputDeviceID READ realOutputDeviceID NOTIFY realOutputDeviceIDChanged)
  Q_PROPERTY(quint32 pelorinDeviceID READ pelorinDeviceID NOTIFY pelorinDeviceIDChanged)
  Q_PROPERTY(bool micPermissionDenied READ micPermissionDenied NOTIFY micPermissionDeniedChanged)
  // The live stem separator, for the panel that switches and mixes it.
  Q_PROPERTY(QObject* stemSeparator READ stemSeparatorObject CONSTANT)
  // The recording objects, for the Studio window's views.
  Q_PROPERTY(QObject* recorder READ recorderObject CONSTANT)
  Q_PROPERTY(QObject* screenRecorder READ screenRecorderObject CONSTANT)
  Q_PROPERTY(QObject* recordingHistory READ recordingHistoryObject CONSTANT)
  // The owned objects the sidebar's modules edit, for QML.
  Q_PROPERTY(QObject* spatialAudio READ spatialAudioObject CONSTANT)
  Q_PROPERTY(QObject* auHost READ auHostObject CONSTANT)
  Q_PROPERTY(QObject* stereoEQ READ stereoEQObject CONSTANT)

 public:
  static constexpr const char* kVirtualDeviceUID = "PelorinDevice_UID";
  static constexpr double kRenderSampleRate = 48000.0;
  // The microphone's gating acts on every third meter tick.
  static constexpr int kGatingEveryTicks = 3;

  AudioEngine(sim::AudioSystem& system, MainQueue& mainQueue, QObject* parent = nullptr);
  ~AudioEngine() override;

  void stop();
  void reportLatency();
  void syncScreenRecorderMic();
  void meterTick();
  // A view that shows the meters, the spectrum or the application list came
  // on screen (true) or left it (false). While none is shown the meters rest
  // and the application list is not polled.
  void setViewShowing(const void* view, bool showing);
  enum class MeterCadence { off, gating, meters };
  MeterCadence meterCadence() const { return meterCadence_; }

  // --- owned objects -------------------------------------------------------------
  Equalizer& equalizer() { return *equalizer_; }
  SpectrumAnalyzer& spectrumAnalyzer() { return *spectrumAnalyzer_; }
  SpatialAudioEngine& spatialAudio() { return *spatialAudio_; }
  AudioRecorder& recorder() { return *recorder_; }
  recording::ScreenRecorder& screenRecorder() { return *screenRecorder_; }
  RecordingHistory& recordingHistory() { return *recordingHistory_; }
  QObject* recorderObject() const { return recorder_.get(); }
  QObject* screenRecorderObject() const { return screenRecorder_.get(); }
  QObject* recordingHistoryObject() const { return recordingHistory_.get(); }
  HotkeyManager& hotkeyManager() { return *hotkeyManager_; }
  StereoEqualizer& stereoEQ() { return *stereoEQ_; }
  AUHostManager& auHost() { return *auHost_; }
  QObject* spatialAudioObject() const { return spatialAudio_.get(); }
  QObject* auHostObject() const { return auHost_.get(); }
  QObject* stereoEQObject() const { return stereoEQ_.get(); }
  HTTPServer& httpServer() { return *httpServer_; }
  NowPlayingMonitor& nowPlaying() { return *nowPlaying_; }
  stems::StemSeparator& stemSeparator() { return *stemSeparator_; }
  QObject* stemSeparatorObject() const { return stemSeparator_.get(); }
  // The reverb unit's stage on the output path (no unit until set-up made one).
  ReverbStage& reverb() { return reverb_; }

  // --- published properties -----------------------------------------------------
  const std::vector<EqualizerPreset>& presets() const { return presets_; }
  void setPresets(std::vector<EqualizerPreset> presets);
  int currentPresetIndex() const { return currentPresetIndex_; }
  void setCurrentPresetIndex(int index);
  double volume() const { return volume_; }
  void setVolume(double volume);
  bool isMuted() const { return isMuted_; }
  void setMuted(bool muted);
  double balance() const { return balance_; }
  void setBalance(double balance);
  double maxVolume() const { return maxVolume_; }
  void setMaxVolume(double maxVolume);
  float displayOutputPeak() const { return displayOutputPeak_; }
  float displayMicPeak() const { return displayMicPeak_; }
  bool micEnabled() const { return micEnabled_; }
  void setMicEnabled(bool enabled);
  double sampleRate() const { return sampleRate_; }
  QList<quint32> inputDevices() const { return inputDevices_; }
  quint32 selectedInputDeviceID() const { return selectedInputDeviceID_; }
  void setSelectedInputDeviceID(quint32 device);
  double micVolume() const { return micVolume_; }
  void setMicVolume(double volume);
  QList<quint32> outputDevices() const { return outputDevices_; }
  quint32 selectedOutputDeviceID() const { return selectedOutputDeviceID_; }
  void setSelectedOutputDeviceID(quint32 device);
  bool isRunning() const { return isRunning_; }
  quint32 realOutputDeviceID() const { return realOutputDeviceID_; }
  quint32 pelorinDeviceID() const { return pelorinDeviceID_; }
  bool micPermissionDenied() const { return micPermissionDenied_; }

  // --- devices ---------------------------------------------------------------------
  void refreshOutputDevices();
  void refreshInputDevices();
  std::optional<sim::AudioObjectID> findVirtualDevice() const;
  bool isVirtualDevice(sim::AudioObjectID device) const;
  bool isExcludedOutputDevice(sim::AudioObjectID device) const;
  std::optional<QString> deviceUID(sim::AudioObjectID device) const;
  QString deviceName(sim::AudioObjectID device) const;
  std::optional<sim::AudioObjectID> defaultInputDevice() const;
  void switchOutputDevice(sim::AudioObjectID device);
  void restartOutputUnit(sim::AudioObjectID device, const char* reason);
  // Given what the output unit's stop() answered: true when its render
  // thread was let go inside a block that did not return. The unit and what
  // its render uses are then kept as they are, for good.
  bool outputRenderLetGo(sim::Status stopped, const char* reason);
  void setRealOutputVolume(sim::AudioObjectID device, float value);

  // --- following the system: default output, device list, rates, wake --------------
  void addSystemListeners();
  void handleDefaultOutputChange();
  void handleDeviceListChange();
  void watchOutputSampleRate(sim::AudioObjectID device);
  void removeOutputSampleRateListener();
  void watchDriverSampleRate();
  void updateDriverSampleRate();
  void revalidateVirtualDevice();
  void handleWake();
  double driverSampleRate() const { return renderer_.driverSampleRate(); }
  double micTargetSampleRate() const { return micRenderer_.targetSampleRate(); }
  double lastOutputSampleRate() const { return lastOutputSampleRate_; }

  // --- volume and mute synchronisation with the virtual device --------------------
  void setVirtualDeviceVolume(sim::AudioObjectID device, float value);
  void startVirtualDeviceMonitoring(sim::AudioObjectID device);
  void addVirtualDeviceListeners(sim::AudioObjectID device);
  void scheduleVolumeSync(sim::AudioObjectID device);
  void pollMuteState(sim::AudioObjectID device);
  void syncVolumeFromDriver(sim::AudioObjectID device);
  double preMuteVolume() const { return preMuteVolume_; }
  // --- microphone (AudioEngineMicrophone.cpp) --------------------------------------
  void requestMicrophonePermission();
  void openMicrophonePrivacySettings();
  // The rate the microphone ring is written at: the virtual device's rate.
  void setMicTargetSampleRate(double rate) { micRenderer_.setTargetSampleRate(rate); }
  bool isCapturingMic() const { return inputAU_ != nullptr; }
  // A screen recording with the microphone is reading it (main thread).
  void holdMicForScreenRecording(bool held);
  bool isMicHeldForScreenRecording() const { return screenMicHeld_; }
  // The driver's read counter as the engine has the ring mapped (0 unmapped).
  std::int64_t micReadCycles() const { return micRing_.readCycles(); }
  sim::InputUnit* inputUnit() const { return inputAU_.get(); }
  const MicInputRenderer& micRenderer() const { return micRenderer_; }
  const MicRingMapping& micRing() const { return micRing_; }
  bool micGatingEnabled() const { return micGatingEnabled_; }
  int micRestartBackoffTicks() const { return micRestartBackoffTicks_; }
  sim::AudioObjectID currentMicDeviceID() const { return currentMicDeviceID_; }

  // --- state for tests and the views ---------------------------------------------
  const RealtimeMirrors& mirrors() const { return mirrors_; }
  OutputRenderer& renderer() { return renderer_; }
  sim::OutputUnit* outputUnit() const { return outputAU_.get(); }
  bool hasMeterTimer() const { return meterStartTimer_ != 0 || meterTimer_ != 0; }
  bool isApplyingFromDriver() const { return isApplyingFromDriver_; }
  void setApplyingFromDriver(bool applying) { isApplyingFromDriver_ = applying; }

 signals:
  void presetsChanged();
  void currentPresetIndexChanged();
  void volumeChanged();
  void isMutedChanged();
  void balanceChanged();
  void maxVolumeChanged();
  void displayOutputPeakChanged();
  void displayMicPeakChanged();
  void micEnabledChanged();
  void sampleRateChanged();
  void inputDevicesChanged();
  void selectedInputDeviceIDChanged();
  void micVolumeChanged();
  void outputDevicesChanged();
  void selectedOutputDeviceIDChanged();
  void isRunningChanged();
  void realOutputDeviceIDChanged();
  void pelorinDeviceIDChanged();
  void micPermissionDeniedChanged();

 private:
  static sim::Status renderOutput(void* refCon, std::uint32_t* actionFlags, const sim::AudioTimeStamp* timeStamp,
                                  std::uint32_t bus, std::uint32_t frames, sim::AudioBufferList* data);

  void setup();
  bool mapOutputRing();
  void checkOutputRing();
  bool createOutputUnit();
  void startMeterTimer();
  void cancelMeterTimer();
  // Runs `task` on the main queue after `delay` if the engine still exists.
  void afterDelay(MainQueue::Duration delay, std::function<void()> task);
  void setSystemDefaultOutput(sim::AudioObjectID device);
  void writeVirtualDeviceMute(bool muted);
  // The reverb unit, its parameters and the spatial-audio callback (set-up).
  void setUpReverb();
  void applyReverbParameters();
  // The monitor over the process table, the session's media players and the
  // per-application files (beside the ring files).
  static std::unique_ptr<NowPlayingMonitor> createNowPlaying(MainQueue& queue, const workspace::Workspace& workspace);
  // Registers `onChange` for `address` of `object`; it runs on the main
  // queue and only while the engine exists.
  sim::AudioObjectTable::ListenerRef listen(sim::AudioObjectID object, const sim::PropertyAddress& address,
                                            std::function<void()> onChange, sim::Status* status = nullptr);
  void handleOutputSampleRateChange(sim::AudioObjectID device);
  void wakeRestart();
  void startMutePollTimer();
  void pollTick();

  // The shortcut actions (AudioEngineHotkeys.cpp).
  void handleHotkey(HotkeyAction action);
  void stepPreset(int delta);

  // Microphone capture and its gating on the driver's read counter.
  void setupMicCapture();
  void stopMicCapture();
  void micGatingTick();
  void micGatingStep();
  MeterCadence wantedMeterCadence() const;
  void updateMeterCadence();
  void micConsumedStep();
  void micIdleStep();
  void startMicCapture();
  std::uint32_t micMaxBufferFrames(sim::AudioObjectID device) const;
  bool configureInputUnit(sim::InputUnit& unit, double captureRate);
  void mapMicRing();
  void watchMicDevice(sim::AudioObjectID device);
  void removeMicDeviceListeners();
  void checkMicDevice();
  double micCaptureRateOf(sim::AudioObjectID device) const;
  void setMicPermissionDenied(bool denied);

  void setDisplayOutputPeak(float peak);
  void setDisplayMicPeak(float peak);
  void setSampleRate(double rate);
  void setInputDevices(QList<quint32> devices);
  void setOutputDevices(QList<quint32> devices);
  void setRunning(bool running);
  void setRealOutputDeviceID(quint32 device);
  void setPelorinDeviceID(quint32 device);

  sim::AudioSystem& system_;
  MainQueue& mainQueue_;
  log::Logger log_{"AudioEngine"};
  // Weak handles of timers and delayed work check this before touching the engine.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // Owned objects, in the order they are created.
  std::unique_ptr<Equalizer> equalizer_;
  std::unique_ptr<SpectrumAnalyzer> spectrumAnalyzer_;
  std::unique_ptr<SpatialAudioEngine> spatialAudio_;
  std::unique_ptr<AudioRecorder> recorder_;
  // The system audio of screen recordings: the speakers' signal, as for audio
  // takes, through a tap of its own (each tap has one reader). Declared
  // before the recorder so that they outlive its capture.
  recording::RecordingTap screenAudioTap_;
  std::shared_ptr<recording::TapAudioSource> screenAudioSource_;
  // The microphone of screen recordings: the capture unit's blocks as they
  // come from the device, through a tap of their own. While a capture reads
  // it the capture unit is held running, whether or not an application
  // reads the virtual microphone.
  recording::RecordingTap screenMicTap_;
  std::shared_ptr<recording::TapAudioSource> screenMicSource_;
  std::atomic<int> screenMicRate_{48000};
  bool screenMicHeld_ = false;
  std::unique_ptr<recording::ScreenRecorder> screenRecorder_;
  std::unique_ptr<RecordingHistory> recordingHistory_;
  std::unique_ptr<HotkeyManager> hotkeyManager_;
  std::unique_ptr<StereoEqualizer> stereoEQ_;
  std::unique_ptr<AUHostManager> auHost_;
  std::unique_ptr<HTTPServer> httpServer_;
  workspace::ProcessWorkspace workspace_;  // the monitor's running applications
  std::unique_ptr<NowPlayingMonitor> nowPlaying_;
  std::unique_ptr<stems::StemSeparator> stemSeparator_;

  std::vector<EqualizerPreset> presets_;
  int currentPresetIndex_ = 0;
  double volume_ = 1.0;
  bool isMuted_ = false;
  double balance_ = 0.0;
  double maxVolume_ = 1.0;
  float displayOutputPeak_ = 0.0f;
  float displayMicPeak_ = 0.0f;
  bool micEnabled_ = true;
  double sampleRate_ = kRenderSampleRate;
  QList<quint32> inputDevices_;
  quint32 selectedInputDeviceID_ = 0;
  double micVolume_ = 1.0;
  QList<quint32> outputDevices_;
  quint32 selectedOutputDeviceID_ = 0;
  bool isRunning_ = false;
  quint32 realOutputDeviceID_ = 0;
  quint32 pelorinDeviceID_ = 0;
  bool micPermissionDenied_ = false;

  RealtimeMirrors mirrors_;
  bool isApplyingFromDriver_ = false;
  double preMuteVolume_ = 1.0;
  std::atomic<float> micPeak_{0.0f};

  // Output path.
  std::optional<SharedRingFile> ring_;
  ring::PelorinSharedAudio* shmWritePtr_ = nullptr;  // cleared by stop: no latency reports after it
  bool outputRingBroken_ = false;  // logged once; mapped again once whole
  ReverbStage reverb_;
  OutputRenderer renderer_;
  std::unique_ptr<sim::OutputUnit> outputAU_;
  bool tookDefaultOutput_ = false;

  MainQueue::TimerId meterStartTimer_ = 0;
  MainQueue::TimerId meterTimer_ = 0;
  MeterCadence meterCadence_ = MeterCadence::off;
  std::set<const void*> viewsShowing_;

  // Following the system (default output, device list, rates, wake).
  PropertyListenerSet listeners_{system_, mainQueue_};
  sim::AudioObjectTable::ListenerRef outputSampleRateListener_;
  sim::AudioObjectID outputSampleRateListenerDevice_ = 0;
  double lastOutputSampleRate_ = 0.0;
  bool isRestartingOutput_ = false;
  sim::AudioObjectTable::ListenerRef driverRateListener_;
  sim::AudioObjectID driverRateListenerDevice_ = 0;
  bool registeredForWakeNotifications_ = false;
  std::shared_ptr<void> wakeObservation_;  // removes the wake observer when the engine goes

  // Volume and mute synchronisation.
  MainQueue::TimerId volumeSyncWorkItem_ = 0;
  MainQueue::TimerId mutePollStartTimer_ = 0;
  MainQueue::TimerId mutePollTimer_ = 0;

  // Microphone capture: the unit exists only while capturing; it is
  // declared last of these so it stops before what its callback uses goes.
  MicInputRenderer micRenderer_{mirrors_, micPeak_};
  MicRingMapping micRing_;
  sim::AudioObjectID currentMicDeviceID_ = 0;
  std::int64_t lastMicReadCycles_ = 0;
  int micConsumerIdleTicks_ = 0;
  bool micGatingEnabled_ = false;
  int micGatingTickCounter_ = 0;
  int micRestartBackoffTicks_ = 0;
  sim::AudioObjectTable::ListenerRef micDeviceListener_;
  sim::AudioObjectID micDeviceListenerID_ = 0;
  std::unique_ptr<sim::InputUnit> inputAU_;
};

}  // namespace pelorin::audio
