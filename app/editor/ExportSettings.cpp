/*
 * Stores the export settings and signals a change only when a value differs from the stored one.
 * Plain fields go through assign; the corner radius and the shadow switch are atomics and repeat
 * the same compare, store, emit sequence by hand.
 */
#include "ExportSettings.h"

namespace pelorin::editor {

namespace {
// Stores `value` and notifies only when it differs from what was stored.
template <typename T, typename Signal>
void assign(ExportSettings* self, T& field, const T& value, Signal signal) {
  // Stopping on an equal value also ends the loop when a slot writes the same value back. The
  // store comes before the signal so that slots already read the new value.
  if (field == value) return;
  field = value;
  emit(self->*signal)();
}
}  // namespace

// Taking the front element requires the preset list to be non-empty.
ExportSettings::ExportSettings(QObject* parent)
    : QObject(parent), selectedGradient_(GradientPreset::all().front()), solidColor_(srgb(0.1, 0.1, 0.3)) {}

void ExportSettings::setBackgroundType(BackgroundType type) {
  assign(this, backgroundType_, type, &ExportSettings::backgroundTypeChanged);
}
void ExportSettings::setSelectedGradient(const GradientPreset& preset) {
  assign(this, selectedGradient_, preset, &ExportSettings::selectedGradientChanged);
}
void ExportSettings::setSolidColor(const QColor& color) {
  assign(this, solidColor_, color, &ExportSettings::solidColorChanged);
}
void ExportSettings::setBackgroundImageURL(const QUrl& url) {
  assign(this, backgroundImageURL_, url, &ExportSettings::backgroundImageURLChanged);
}
// Stored without a range check; planExport gives no plan for a padding that is negative, NaN or
// above 1e5.
void ExportSettings::setPadding(double padding) { assign(this, padding_, padding, &ExportSettings::paddingChanged); }
void ExportSettings::setCornerRadius(double radius) {
  // assign needs field and value of one type, which an atomic and a double are not. Relaxed order
  // is enough because the number stands alone and publishes no other data.
  if (cornerRadius_.load(std::memory_order_relaxed) == radius) return;
  cornerRadius_.store(radius, std::memory_order_relaxed);
  emit cornerRadiusChanged();
}
void ExportSettings::setShadowEnabled(bool enabled) {
  if (shadowEnabled_.load(std::memory_order_relaxed) == enabled) return;
  shadowEnabled_.store(enabled, std::memory_order_relaxed);
  emit shadowEnabledChanged();
}
void ExportSettings::setResolution(ExportResolution resolution) {
  assign(this, resolution_, resolution, &ExportSettings::resolutionChanged);
}
void ExportSettings::setCodec(VideoCodec codec) { assign(this, codec_, codec, &ExportSettings::codecChanged); }
void ExportSettings::setFramerate(VideoFramerate framerate) {
  assign(this, framerate_, framerate, &ExportSettings::framerateChanged);
}
void ExportSettings::setAutoZoomEnabled(bool enabled) {
  assign(this, autoZoomEnabled_, enabled, &ExportSettings::autoZoomEnabledChanged);
}
// Kept as given, even below 1; planExport raises such a level to 1.
void ExportSettings::setAutoZoomLevel(double level) {
  assign(this, autoZoomLevel_, level, &ExportSettings::autoZoomLevelChanged);
}

}  // namespace pelorin::editor
