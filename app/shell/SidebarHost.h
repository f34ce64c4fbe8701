#pragma once
// Puts the control panel and the per-application mix strip into a main
// view's `sidebar` and `mixStrip` slots, over the audio engine: the panel's
// model and the mix model over the engine's now-playing monitor live with
// the view. The control server's module is filled in only when the program
// hands over its settings (they read the token from the keychain).
#include <QQuickView>
#include <QVariantMap>

namespace pelorin::audio {
class AudioEngine;
}

namespace pelorin::shell {

class ControlSettings;

class SidebarHost {
 public:
  // Call before the view's source is set: makes the models, publishes them
  // to the view's QML and returns the two slots as initial properties of
  // the main view (none without an engine).
  static QVariantMap install(QQuickView& view, audio::AudioEngine* engine, ControlSettings* controlSettings);
};

}  // namespace pelorin::shell
