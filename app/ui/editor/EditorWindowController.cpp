/*
 * Creates one editor window on demand and ties the settings, timeline and view model to its
 * lifetime. show() builds them the first time and afterwards brings the existing window forward.
 * An event filter notices the close, after which the pointers are cleared, the view is scheduled
 * for deletion and the owner's callback runs; a later show() starts again with a fresh timeline.
 */
#include "EditorWindowController.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QEvent>
#include <QScreen>

#include "EditorViewModel.h"
#include "ExportSettings.h"
#include "Palette.h"
#include "TimelineModel.h"
#include "log/Logger.h"

namespace pelorin::editor {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("VideoCompositor");
  return instance;
}

// Reports the window's close, after which it goes away.
class CloseWatcher : public QObject {
 public:
  CloseWatcher(QObject* parent, std::function<void()> onClose) : QObject(parent), onClose_(std::move(onClose)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close && onClose_) onClose_();
    // False lets the event continue, so the window still closes normally.
    return false;
  }

 private:
  std::function<void()> onClose_;
};

}  // namespace

EditorWindowController::EditorWindowController(QUrl videoURL, MainQueue& queue, std::function<void()> onWindowClose,
                                               EditorDialogs dialogs, sim::AudioSystem* soundSystem)
    : onWindowClose(std::move(onWindowClose)),
      videoURL_(std::move(videoURL)),
      queue_(queue),
      dialogs_(std::move(dialogs)),
      soundSystem_(soundSystem) {}

// Covers a controller destroyed while its window is open. After a close window_ is already null,
// so the view is not deleted twice.
EditorWindowController::~EditorWindowController() {
  if (window_) {
    QObject::disconnect(window_, nullptr, nullptr, nullptr);
    delete window_;
  }
}

void EditorWindowController::show() {
  if (window_) {
    window_->show();
    window_->raise();
    window_->requestActivate();
    return;
  }
  auto* view = new QQuickView;
  // The timeline, its settings and the view's state live with the window.
  auto* settings = new ExportSettings(view);
  auto* timeline = new TimelineModel({}, {}, settings, view);
  auto* model = new EditorViewModel(videoURL_, timeline, queue_, dialogs_, view);
  // Has to come before the view loads, because the preview player takes its sound output when it
  // is created.
  model->setSoundSystem(soundSystem_);
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  // Initial properties are applied while the root object is created, so they must be set before
  // setSource.
  view->setInitialProperties({{"editor", QVariant::fromValue(model)}});
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setSource(QUrl(QStringLiteral("qrc:/Pelorin/Editor/EditorView.qml")));
  for (const auto& error : view->errors()) logger().error("Editor view: %s", qPrintable(error.toString()));
  view->setTitle(QStringLiteral("Pelorin - Editor de video"));
  view->setColor(ui::Palette::instance().windowBackground());
  view->setMinimumSize(QSize(900, 600));
  view->resize(1100, 700);
  if (QScreen* screen = view->screen()) {
    const QRect area = screen->availableGeometry();
    // Half of 1100 × 700, which centres the window: an available area of 1920 × 1080 at the origin
    // puts it at (409, 189).
    view->setPosition(area.center() - QPoint(550, 350));
  }
  QObject::connect(&ui::Palette::instance(), &ui::Palette::appearanceChanged, view,
                   [view] { view->setColor(ui::Palette::instance().windowBackground()); });
  view->installEventFilter(new CloseWatcher(view, [this] { windowWillClose(); }));
  window_ = view;
  viewModel_ = model;
  view->show();
  view->raise();
  view->requestActivate();
}

void EditorWindowController::windowWillClose() {
  if (QQuickView* closing = window_) {
    // Cleared before the callback, so a show() made from there opens a new window. The deletion is
    // deferred because this runs inside the view's own close event.
    window_ = nullptr;
    viewModel_ = nullptr;
    closing->deleteLater();
  }
  if (onWindowClose) onWindowClose();
}

}  // namespace pelorin::editor
