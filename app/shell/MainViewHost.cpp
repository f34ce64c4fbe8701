// Loading the main view with its start-up values.
#include "MainViewHost.h"

#include <QQuickItem>

#include "AudioEngine.h"
#include "SettingsKeys.h"
#include "UserDefaults.h"

namespace pelorin::shell {

namespace {

// Carries the view's detachToggle() signal to the host's callback.
class DetachRelay : public QObject {
  Q_OBJECT
 public:
  DetachRelay(std::function<void()> callback, QObject* parent) : QObject(parent), callback_(std::move(callback)) {}
 public slots:
  void fire() {
    if (callback_) callback_();
  }

 private:
  std::function<void()> callback_;
};

}  // namespace

QUrl MainViewHost::mainViewSource() { return QUrl(QStringLiteral("qrc:/pelorin/shell/MainViewPlaceholder.qml")); }

void MainViewHost::load(QQuickView& view, const MainViewOptions& options) {
  auto& defaults = defaults::UserDefaults::standard();
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({
      {QStringLiteral("audioEngine"), QVariant::fromValue(static_cast<QObject*>(options.engine))},
      {QStringLiteral("isFloatingWindow"), options.isFloatingWindow},
      {QStringLiteral("eqMode"), QStringLiteral("advanced")},
      {QStringLiteral("uiScale"), defaults.number(keys::kUiScale, 1.0)},
      {QStringLiteral("sidebarWidth"), defaults.number(keys::kSidebarWidth, 280.0)},
  });
  view.setSource(mainViewSource());
  QQuickItem* root = view.rootObject();
  if (!root || !options.onDetachToggle) return;
  auto* relay = new DetachRelay(options.onDetachToggle, root);
  QObject::connect(root, SIGNAL(detachToggle()), relay, SLOT(fire()));
}

}  // namespace pelorin::shell

#include "MainViewHost.moc"
