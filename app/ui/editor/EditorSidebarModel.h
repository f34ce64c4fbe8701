/*
 * Declares a QML-facing adapter that holds no settings of its own, just a guarded pointer to the
 * editor whose settings it exposes. Properties that depend on those settings share one notify
 * signal, so a change to one setting makes QML read them all again. The option lists come from
 * fixed tables and are constant; the selected positions and the choose and select calls are
 * indices into those lists.
 */
#pragma once
// What the settings sidebar reads and writes of the window's export settings,
// in the shapes its controls need: the pickers' options and faces, the
// readouts' texts, the preset and colour grids with their marks. Every write
// goes straight into the settings object.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "EditorViewModel.h"

namespace pelorin::editor {

// A property may be marked CONSTANT only if its getter does not look at the editor, because QML
// reads such a value once and would miss the switch when an editor is set later.
class EditorSidebarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pelorin::editor::EditorViewModel* editor READ editor WRITE setEditor NOTIFY changed)
  Q_PROPERTY(int backgroundType READ backgroundType WRITE setBackgroundType NOTIFY changed)
  Q_PROPERTY(QVariantList backgroundOptions READ backgroundOptions CONSTANT)
  Q_PROPERTY(QVariantList gradients READ gradients CONSTANT)
  Q_PROPERTY(int selectedGradient READ selectedGradient NOTIFY changed)
  Q_PROPERTY(QVariantList colorPalette READ colorPalette CONSTANT)
  Q_PROPERTY(int selectedColor READ selectedColor NOTIFY changed)
  Q_PROPERTY(QString backgroundImageText READ backgroundImageText NOTIFY changed)
  Q_PROPERTY(QString paddingText READ paddingText NOTIFY changed)
  Q_PROPERTY(QString radiusText READ radiusText NOTIFY changed)
  Q_PROPERTY(QString zoomLevelText READ zoomLevelText NOTIFY changed)
  Q_PROPERTY(QString resolutionText READ resolutionText NOTIFY changed)
  Q_PROPERTY(QString codecText READ codecText NOTIFY changed)
  Q_PROPERTY(QString framerateText READ framerateText NOTIFY changed)
  Q_PROPERTY(QStringList resolutionItems READ resolutionItems CONSTANT)
  Q_PROPERTY(QStringList codecItems READ codecItems CONSTANT)
  Q_PROPERTY(QStringList framerateItems READ framerateItems CONSTANT)

 public:
  explicit EditorSidebarModel(QObject* parent = nullptr);

  // The swatches of the solid-colour choice, in order.
  static const std::vector<QColor>& palette();

  EditorViewModel* editor() const { return editor_; }
  void setEditor(EditorViewModel* editor);
  int backgroundType() const;
  void setBackgroundType(int index);
  QVariantList backgroundOptions() const;
  QVariantList gradients() const;
  // Like selectedColor, returns -1 when there is no editor or when the current value is not in the
  // grid.
  int selectedGradient() const;
  QVariantList colorPalette() const;
  int selectedColor() const;
  QString backgroundImageText() const;
  QString paddingText() const;
  QString radiusText() const;
  QString zoomLevelText() const;
  QString resolutionText() const;
  QString codecText() const;
  QString framerateText() const;
  QStringList resolutionItems() const;
  QStringList codecItems() const;
  QStringList framerateItems() const;

  // These calls return nothing and ignore an index out of range; the result shows through changed
  // once the settings report it.
  Q_INVOKABLE void selectGradient(int index);
  Q_INVOKABLE void selectColor(int index);
  Q_INVOKABLE void chooseBackgroundImage();
  Q_INVOKABLE void chooseResolution(int index);
  Q_INVOKABLE void chooseCodec(int index);
  Q_INVOKABLE void chooseFramerate(int index);

 signals:
  void changed();

 private:
  // Null while no editor is set or after it is destroyed, so callers have to test it.
  ExportSettings* settings() const;

  // Not owned. Being a QPointer, it clears itself when the editor window takes its view model
  // down.
  QPointer<EditorViewModel> editor_;
};

}  // namespace pelorin::editor
