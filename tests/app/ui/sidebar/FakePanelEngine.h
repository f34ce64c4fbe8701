/*
 * Gives tests a QObject whose properties can be set and watched, and whose setter calls can be
 * counted. One macro generates the getter, setter, counter and field of each property, while the
 * Q_PROPERTY lines and the signals are written out by hand and must match the macro's names. A
 * write goes through the setter, which counts it, compares it with the stored value and, only on a
 * difference, stores it and emits the change signal. Counters start at 0 and go back only when a
 * test resets them.
 */
#pragma once
// A stand-in for the audio engine as the control panel sees it: the same
// property names, equal writes stored without notifying (as the engine
// does), every write counted, and the read-only values settable by tests.
#include <QList>
#include <QObject>

namespace pelorin::ui::testing {

// Counting comes before the comparison, so from index 0 writing 2 twice gives a count of 2 but one
// signal. The value is stored before the signal, so a slot that calls the getter sees the new one.
// The expansion ends in a private section, so whatever follows it in the class needs its own
// access label.
#define PELORIN_FAKE_PROPERTY(Type, name, Setter, initial)           \
 public:                                                              \
  Type name() const { return name##_; }                               \
  void Setter(Type value) {                                           \
    ++name##Writes;                                                   \
    if (name##_ == value) return;                                     \
    name##_ = value;                                                  \
    emit name##Changed();                                             \
  }                                                                   \
  int name##Writes = 0;                                               \
                                                                      \
 private:                                                             \
  Type name##_ = initial;

// Adding a property takes three matching entries: the Q_PROPERTY line, the macro line with the
// same getter and setter names, and a signal called after the property plus "Changed", which the
// generated setter emits.
class FakePanelEngine : public QObject {
  Q_OBJECT
  Q_PROPERTY(int currentPresetIndex READ currentPresetIndex WRITE setCurrentPresetIndex NOTIFY currentPresetIndexChanged)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(bool isMuted READ isMuted WRITE setMuted NOTIFY isMutedChanged)
  Q_PROPERTY(double balance READ balance WRITE setBalance NOTIFY balanceChanged)
  Q_PROPERTY(double maxVolume READ maxVolume WRITE setMaxVolume NOTIFY maxVolumeChanged)
  Q_PROPERTY(float displayOutputPeak READ displayOutputPeak WRITE setDisplayOutputPeak NOTIFY displayOutputPeakChanged)
  Q_PROPERTY(float displayMicPeak READ displayMicPeak WRITE setDisplayMicPeak NOTIFY displayMicPeakChanged)
  Q_PROPERTY(bool micEnabled READ micEnabled WRITE setMicEnabled NOTIFY micEnabledChanged)
  Q_PROPERTY(QList<quint32> inputDevices READ inputDevices WRITE setInputDevices NOTIFY inputDevicesChanged)
  Q_PROPERTY(quint32 selectedInputDeviceID READ selectedInputDeviceID WRITE setSelectedInputDeviceID NOTIFY
                 selectedInputDeviceIDChanged)
  Q_PROPERTY(double micVolume READ micVolume WRITE setMicVolume NOTIFY micVolumeChanged)
  Q_PROPERTY(QList<quint32> outputDevices READ outputDevices WRITE setOutputDevices NOTIFY outputDevicesChanged)
  Q_PROPERTY(quint32 selectedOutputDeviceID READ selectedOutputDeviceID WRITE setSelectedOutputDeviceID NOTIFY
                 selectedOutputDeviceIDChanged)
  Q_PROPERTY(bool micPermissionDenied READ micPermissionDenied WRITE setMicPermissionDenied NOTIFY
                 micPermissionDeniedChanged)

  PELORIN_FAKE_PROPERTY(int, currentPresetIndex, setCurrentPresetIndex, 0)
  PELORIN_FAKE_PROPERTY(double, volume, setVolume, 1.0)
  PELORIN_FAKE_PROPERTY(bool, isMuted, setMuted, false)
  PELORIN_FAKE_PROPERTY(double, balance, setBalance, 0.0)
  PELORIN_FAKE_PROPERTY(double, maxVolume, setMaxVolume, 1.0)
  PELORIN_FAKE_PROPERTY(float, displayOutputPeak, setDisplayOutputPeak, 0.0f)
  PELORIN_FAKE_PROPERTY(float, displayMicPeak, setDisplayMicPeak, 0.0f)
  PELORIN_FAKE_PROPERTY(bool, micEnabled, setMicEnabled, true)
  PELORIN_FAKE_PROPERTY(QList<quint32>, inputDevices, setInputDevices, {})
  PELORIN_FAKE_PROPERTY(quint32, selectedInputDeviceID, setSelectedInputDeviceID, 0)
  PELORIN_FAKE_PROPERTY(double, micVolume, setMicVolume, 1.0)
  PELORIN_FAKE_PROPERTY(QList<quint32>, outputDevices, setOutputDevices, {})
  PELORIN_FAKE_PROPERTY(quint32, selectedOutputDeviceID, setSelectedOutputDeviceID, 0)
  PELORIN_FAKE_PROPERTY(bool, micPermissionDenied, setMicPermissionDenied, false)

 public:
  using QObject::QObject;

 signals:
  // No property or setter stands behind this one: a test emits it by hand after changing its own
  // preset list.
  void presetsChanged();
  // From here on, each signal is emitted by the generated setter of the property it is named
  // after.
  void currentPresetIndexChanged();
  void volumeChanged();
  void isMutedChanged();
  void balanceChanged();
  void maxVolumeChanged();
  void displayOutputPeakChanged();
  void displayMicPeakChanged();
  void micEnabledChanged();
  void inputDevicesChanged();
  void selectedInputDeviceIDChanged();
  void micVolumeChanged();
  void outputDevicesChanged();
  void selectedOutputDeviceIDChanged();
  void micPermissionDeniedChanged();
};

#undef PELORIN_FAKE_PROPERTY

}  // namespace pelorin::ui::testing
