#pragma once
// The reverb rooms as the spatial audio panel's menu lists them (their raw
// values, in their fixed order), and the menu's action: writing the chosen
// room to the reverb settings, also when it is the current one.
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui {

class SpatialRooms : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QStringList names READ names CONSTANT)

 public:
  using QObject::QObject;
  static QStringList names();
  // `spatialAudio` is the engine's reverb settings; other objects and
  // indices outside the list are ignored.
  Q_INVOKABLE static void choose(QObject* spatialAudio, int index);
};

}  // namespace pelorin::ui
