/*
 * Connects the control panel's preset, equalizer and settings actions to the services it is given,
 * each of which may be absent. The engine is reached only through its property and signal names,
 * so the current preset index lives there and not in this model. The label is derived from the
 * preset names and that index, and is announced anew when either changes.
 */
#include "ControlPanelModel.h"

#include <QVariant>

#include "SidebarRules.h"

namespace pelorin::ui::sidebar {

namespace {
constexpr const char* kIndexProperty = "currentPresetIndex";
}

ControlPanelModel::ControlPanelModel(ControlPanelServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  // New names can change the label at an unchanged index. Made before setEngine(), so that a
  // presetsChanged relayed from the engine also refreshes the label.
  connect(this, &ControlPanelModel::presetsChanged, this, &ControlPanelModel::presetLabelChanged);
  setEngine(services_.engine);
}

void ControlPanelModel::setEngine(QObject* engine) {
  // The same engine is skipped only if it is already connected; the constructor's first call
  // therefore goes through even with a null engine.
  if (engine_ == engine && engineConnections_.size() > 0) return;
  // Just the connections made here are dropped, by their handles.
  for (const auto& c : engineConnections_) disconnect(c);
  engineConnections_.clear();
  engine_ = engine;
  if (engine) {
    // Connected by name: the engine is any object with these signals.
    if (engine->metaObject()->indexOfSignal("presetsChanged()") >= 0)
      engineConnections_ << connect(engine, SIGNAL(presetsChanged()), this, SIGNAL(presetsChanged()));
    if (engine->metaObject()->indexOfSignal("currentPresetIndexChanged()") >= 0)
      engineConnections_ << connect(engine, SIGNAL(currentPresetIndexChanged()), this, SIGNAL(presetLabelChanged()));
  }
  emit engineChanged();
  emit presetLabelChanged();
}

QStringList ControlPanelModel::presetNames() const {
  QStringList names;
  if (!services_.presets) return names;
  for (const auto& preset : services_.presets()) names << QString::fromStdString(preset.name);
  return names;
}

// Qualified, since this member would otherwise hide the free function.
QString ControlPanelModel::presetLabel() const { return sidebar::presetLabel(presetNames(), currentIndex()); }

int ControlPanelModel::currentIndex() const {
  // -1 stands for no engine; an engine without the property reads as 0, because an invalid
  // QVariant converts to that.
  return engine_ ? engine_->property(kIndexProperty).toInt() : -1;
}

void ControlPanelModel::setCurrentIndex(int index) {
  // Writes only a differing index, and leaves it to the engine's own signal to refresh the label.
  if (engine_ && currentIndex() != index) engine_->setProperty(kIndexProperty, index);
}

void ControlPanelModel::toggleEqualizer() {
  if (services_.equalizer) services_.equalizer->setEnabled(!services_.equalizer->isEnabled());
}

void ControlPanelModel::reset() {
  // Comes from the built-in presets, not from the presets service, so it works without that
  // service. The index goes back to 0 even when there is no equalizer.
  const auto builtIn = audio::Equalizer::builtInPresets();
  if (services_.equalizer && !builtIn.empty()) services_.equalizer->applyPreset(builtIn.front());
  setCurrentIndex(0);
}

void ControlPanelModel::choosePreset(int index) {
  if (!services_.presets) return;
  // One list serves both the range check and the lookup, so the index cannot run past a list that
  // changed in between.
  const auto presets = services_.presets();
  if (index < 0 || index >= static_cast<int>(presets.size())) return;
  setCurrentIndex(index);
  if (services_.equalizer) services_.equalizer->applyPreset(presets[static_cast<std::size_t>(index)]);
}

QString ControlPanelModel::deviceName(quint32 deviceID) const {
  return services_.deviceName ? services_.deviceName(deviceID) : QString();
}

void ControlPanelModel::requestMicrophonePermission() {
  if (services_.requestMicrophonePermission) services_.requestMicrophonePermission();
}

void ControlPanelModel::openSoundSettings() {
  // Strict parsing makes a malformed address invalid instead of repairing it, and then nothing is
  // opened.
  const QUrl address(QString::fromLatin1(kSoundSettingsAddress), QUrl::StrictMode);
  if (address.isValid() && services_.openUrl) services_.openUrl(address);
}

}  // namespace pelorin::ui::sidebar
