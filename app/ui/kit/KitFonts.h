#pragma once
// The two font families the views draw with, loaded from their files by name
// so every machine renders the same: Inter as the system font (regular,
// medium, semibold, bold) and JetBrains Mono for monospaced figures.
// PELORIN_FONT_DIR may point at a folder holding the same files.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui {

class KitFonts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString system READ system CONSTANT)
  Q_PROPERTY(QString mono READ mono CONSTANT)

 public:
  using QObject::QObject;

  // Registers the font files with the application; returns false when one is
  // missing (the views then fall back to the machine's fonts).
  static bool install();

  static QString system() { return QStringLiteral("Inter"); }
  static QString mono() { return QStringLiteral("JetBrains Mono"); }
};

}  // namespace pelorin::ui
