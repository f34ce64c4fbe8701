#pragma once
// What the control panel does to the engine beyond plain property writes:
// the equalizer switch, the reset to the first built-in preset, choosing a
// preset from the menu and the menu's label, device names for the routing
// menus, the microphone permission request and the headset settings page.
//
// The engine is any object with a `currentPresetIndex` property and the
// `presetsChanged()` and `currentPresetIndexChanged()` signals (the audio
// engine, or a stand-in in tests); the rest comes in as services.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

#include "Equalizer.h"
#include "EqualizerPreset.h"

namespace pelorin::ui::sidebar {

struct ControlPanelServices {
  QObject* engine = nullptr;
  audio::Equalizer* equalizer = nullptr;
  std::function<std::vector<audio::EqualizerPreset>()> presets;
  // The device's name as the audio system reports it; empty when unreadable.
  std::function<QString(quint32)> deviceName;
  std::function<void()> requestMicrophonePermission;
  std::function<void(const QUrl&)> openUrl;
};

class ControlPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the program with its engine")
  Q_PROPERTY(QObject* engine READ engine WRITE setEngine NOTIFY engineChanged)
  Q_PROPERTY(QObject* equalizer READ equalizer CONSTANT)
  Q_PROPERTY(QStringList presetNames READ presetNames NOTIFY presetsChanged)
  Q_PROPERTY(QString presetLabel READ presetLabel NOTIFY presetLabelChanged)

 public:
  // The system's sound settings, where headsets keep their own options.
  static constexpr const char* kSoundSettingsAddress = "x-apple.systempreferences:com.apple.preference.sound";

  explicit ControlPanelModel(ControlPanelServices services, QObject* parent = nullptr);

  QObject* engine() const { return engine_; }
  // Follows another engine (a stand-in in the gallery, for instance).
  void setEngine(QObject* engine);
  QObject* equalizer() const { return services_.equalizer; }
  QStringList presetNames() const;
  QString presetLabel() const;

  // Inverts the equalizer's switch.
  Q_INVOKABLE void toggleEqualizer();
  // Applies a fresh copy of the first built-in preset, then sets the index
  // to 0 unless it already is 0. The switch is left as it was.
  Q_INVOKABLE void reset();
  // Sets the index to `index` unless it already is, then applies that
  // preset again (edits made since are dropped). Outside the list: nothing.
  Q_INVOKABLE void choosePreset(int index);
  Q_INVOKABLE QString deviceName(quint32 deviceID) const;
  Q_INVOKABLE void requestMicrophonePermission();
  Q_INVOKABLE void openSoundSettings();

 signals:
  void engineChanged();
  void presetsChanged();
  void presetLabelChanged();

 private:
  int currentIndex() const;
  void setCurrentIndex(int index);

  ControlPanelServices services_;
  QPointer<QObject> engine_;
  QList<QMetaObject::Connection> engineConnections_;
};

}  // namespace pelorin::ui::sidebar
