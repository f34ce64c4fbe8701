#pragma once
// The editor's formatted texts for the views that format in place.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "EditorRules.h"

namespace pelorin::editor {

class EditorTexts : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ExportTexts)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE static QString percent(double progress) { return rules::percentText(progress); }
};

}  // namespace pelorin::editor
