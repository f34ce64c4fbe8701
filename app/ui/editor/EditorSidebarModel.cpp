/*
 * Translates between the export settings and the plain indices, strings and lists that QML
 * controls can bind to. Reads go through the current editor to its settings object and fall back
 * to a neutral value when there is no editor. Writes take an index, check it against the matching
 * table and hand the table's entry to the settings. The settings' own change signals then come
 * back as the single changed signal, which makes the bound controls read again, so no setter here
 * emits it for a new value.
 */
#include "EditorSidebarModel.h"

#include <QFileInfo>
#include <QVariantMap>

#include "EditorRules.h"

namespace pelorin::editor {

EditorSidebarModel::EditorSidebarModel(QObject* parent) : QObject(parent) {}

// Built once on first use and handed out by reference. selectColor and selectedColor both index
// this list, so its order decides which swatch is applied and which is marked.
const std::vector<QColor>& EditorSidebarModel::palette() {
  static const std::vector<QColor> colors{
      srgb(0.95, 0.95, 0.95), srgb(0.7, 0.7, 0.7),  srgb(0.4, 0.4, 0.4),  srgb(0.15, 0.15, 0.15),
      srgb(0.05, 0.05, 0.05), srgb(0.95, 0.3, 0.3), srgb(0.95, 0.5, 0.2), srgb(0.95, 0.8, 0.2),
      srgb(0.3, 0.85, 0.4),   srgb(0.2, 0.7, 0.95), srgb(0.5, 0.3, 0.9),  srgb(0.9, 0.3, 0.7)};
  return colors;
}

// The editor pointer is guarded and turns null when the editor is destroyed, so the getters drop
// to their defaults instead of reading a dead object.
ExportSettings* EditorSidebarModel::settings() const { return editor_ ? editor_->settings() : nullptr; }

void EditorSidebarModel::setEditor(EditorViewModel* editor) {
  if (editor_ == editor) return;
  // The old settings are reached through editor_, so they must be disconnected before editor_ is
  // replaced; otherwise the previous editor's changes would still refresh this sidebar.
  if (settings()) disconnect(settings(), nullptr, this, nullptr);
  editor_ = editor;
  if (ExportSettings* s = settings()) {
    // The loop works because these signals share one signature; a settings signal with a different
    // parameter list would need its own connect. A new setting shown in the sidebar must be added
    // here, or its control will not follow changes.
    for (auto signal : {&ExportSettings::backgroundTypeChanged, &ExportSettings::selectedGradientChanged,
                        &ExportSettings::solidColorChanged, &ExportSettings::backgroundImageURLChanged,
                        &ExportSettings::paddingChanged, &ExportSettings::cornerRadiusChanged,
                        &ExportSettings::autoZoomLevelChanged, &ExportSettings::resolutionChanged,
                        &ExportSettings::codecChanged, &ExportSettings::framerateChanged})
      connect(s, signal, this, &EditorSidebarModel::changed);
  }
  // Also sent when the editor becomes null, so the controls fall back to the defaults.
  emit changed();
}

// The enum's number is used as the option's index, while setBackgroundType and backgroundOptions
// use the position in kAllBackgroundTypes. The two agree only while that table lists the enum
// values in order from 0.
int EditorSidebarModel::backgroundType() const { return settings() ? int(settings()->backgroundType()) : 0; }

void EditorSidebarModel::setBackgroundType(int index) {
  if (settings() && index >= 0 && index < int(kAllBackgroundTypes.size()))
    settings()->setBackgroundType(kAllBackgroundTypes[std::size_t(index)]);
}

QVariantList EditorSidebarModel::backgroundOptions() const {
  QVariantList list;
  for (std::size_t i = 0; i < kAllBackgroundTypes.size(); ++i)
    list.append(QVariantMap{{"value", int(i)}, {"label", rawValue(kAllBackgroundTypes[i])}});
  return list;
}

QVariantList EditorSidebarModel::gradients() const {
  QVariantList list;
  for (const GradientPreset& preset : GradientPreset::all()) {
    QVariantList colors;
    for (const QColor& color : preset.colors) colors.append(color);
    list.append(QVariantMap{{"id", preset.id}, {"colors", colors}, {"start", preset.startPoint}, {"end", preset.endPoint}});
  }
  return list;
}

// The settings keep the preset's id, so the position is searched for each time. An id that is not
// among the presets gives -1, which marks none of them.
int EditorSidebarModel::selectedGradient() const {
  if (!settings()) return -1;
  const auto& all = GradientPreset::all();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].id == settings()->selectedGradientId()) return int(i);
  return -1;
}

QVariantList EditorSidebarModel::colorPalette() const {
  QVariantList list;
  for (const QColor& color : palette()) list.append(color);
  return list;
}

// Colours must match exactly, as they do after selectColor, which stores the palette's own entry.
// A solid colour from elsewhere gives -1 and leaves the swatches unmarked.
int EditorSidebarModel::selectedColor() const {
  if (!settings()) return -1;
  const auto& colors = palette();
  for (std::size_t i = 0; i < colors.size(); ++i)
    if (colors[i] == settings()->solidColor()) return int(i);
  return -1;
}

// Shows the last part of the path alone: /photos/sea.png reads as sea.png. An empty URL shows the
// prompt to pick an image.
QString EditorSidebarModel::backgroundImageText() const {
  if (!settings() || settings()->backgroundImageURL().isEmpty()) return QStringLiteral("Seleccionar imagen");
  return QFileInfo(settings()->backgroundImageURL().path()).fileName();
}

// The readout truncates and does not round, so a padding of 24.9 shows 24.
QString EditorSidebarModel::paddingText() const {
  return rules::sliderValueText(settings() ? settings()->padding() : 0, QStringLiteral("px"));
}

QString EditorSidebarModel::radiusText() const {
  return rules::sliderValueText(settings() ? settings()->cornerRadius() : 0, QStringLiteral("px"));
}

QString EditorSidebarModel::zoomLevelText() const {
  // The rules:: qualifier is needed, since the plain name would find this method itself.
  return rules::zoomLevelText(settings() ? settings()->autoZoomLevel() : 0);
}

QString EditorSidebarModel::resolutionText() const { return settings() ? rawValue(settings()->resolution()) : QString(); }

QString EditorSidebarModel::codecText() const { return settings() ? rawValue(settings()->codec()) : QString(); }

QString EditorSidebarModel::framerateText() const {
  return settings() ? QString::number(rawValue(settings()->framerate())) : QString();
}

QStringList EditorSidebarModel::resolutionItems() const {
  QStringList items;
  for (auto value : kAllResolutions) items << rawValue(value);
  return items;
}

QStringList EditorSidebarModel::codecItems() const {
  QStringList items;
  for (auto value : kAllCodecs) items << rawValue(value);
  return items;
}

QStringList EditorSidebarModel::framerateItems() const {
  QStringList items;
  for (auto value : kAllFramerates) items << QString::number(rawValue(value));
  return items;
}

void EditorSidebarModel::selectGradient(int index) {
  const auto& all = GradientPreset::all();
  if (settings() && index >= 0 && index < int(all.size())) settings()->setSelectedGradient(all[std::size_t(index)]);
}

void EditorSidebarModel::selectColor(int index) {
  const auto& colors = palette();
  if (settings() && index >= 0 && index < int(colors.size())) settings()->setSolidColor(colors[std::size_t(index)]);
}

void EditorSidebarModel::chooseBackgroundImage() {
  if (!editor_ || !editor_->dialogs().chooseBackgroundImage) return;
  // A cancelled dialog returns no value and leaves the earlier image in place.
  if (const auto url = editor_->dialogs().chooseBackgroundImage()) settings()->setBackgroundImageURL(*url);
}

// The index is a position in resolutionItems, which walks the same table in the same order; an
// index outside it, such as -1 for no choice, is ignored.
void EditorSidebarModel::chooseResolution(int index) {
  if (settings() && index >= 0 && index < int(kAllResolutions.size()))
    settings()->setResolution(kAllResolutions[std::size_t(index)]);
}

void EditorSidebarModel::chooseCodec(int index) {
  if (settings() && index >= 0 && index < int(kAllCodecs.size())) settings()->setCodec(kAllCodecs[std::size_t(index)]);
}

void EditorSidebarModel::chooseFramerate(int index) {
  if (settings() && index >= 0 && index < int(kAllFramerates.size()))
    settings()->setFramerate(kAllFramerates[std::size_t(index)]);
}

}  // namespace pelorin::editor
