#pragma once
// The launcher's side in C++: whether this machine offers the Stem Studio
// (asked again on every look, so the setting that forces it is followed)
// and opening the one studio window.
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace pelorin::ui::stems {

class StemStudioLauncherAction : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE bool available() const;
  // Shows the studio window, building it on first use.
  Q_INVOKABLE void open();

  // Replaces what open() does (tests); an empty function restores the window.
  static void setOpener(std::function<void()> opener);
};

}  // namespace pelorin::ui::stems
