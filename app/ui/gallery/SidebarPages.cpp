#include "SidebarPages.h"

#include <QQuickItem>
#include <QQuickView>

#include "GalleryMachine.h"
#include "MainViewHost.h"
#include "MainViewLayout.h"
#include "MainViewSettings.h"
#include "SidebarHost.h"

namespace pelorin::ui::gallery {
namespace {

enum class Look { busy, idle };

void prepare(Look look) {
  GalleryMachine& machine = GalleryMachine::shared();
  look == Look::busy ? machine.showBusy() : machine.showIdle();
  shell::MainViewHost::setControlSettings(&machine.controlSettings());
}

struct MainViewShape {
  bool floating = false;
  EQMode mode = EQMode::advanced;
  double sidebarWidth = 280;
  double zoom = 1.0;
  Look look = Look::busy;
};

// The main view loaded as the program loads it, with the stored zoom and
// sidebar width and the editor of `mode`.
std::function<bool(QQuickView&, QObject&)> mainView(MainViewShape shape) {
  return [shape](QQuickView& view, QObject&) {
    prepare(shape.look);
    shell::MainViewHost::load(view, {&GalleryMachine::shared().engine(), shape.floating, [] {}});
    QQuickItem* root = view.rootObject();
    if (!root) return false;
    auto* settings = root->property("settings").value<MainViewSettings*>();
    if (!settings) return false;
    settings->setUiScale(shape.zoom);
    settings->setSidebarWidth(shape.sidebarWidth);
    root->setProperty("eqMode", eqModeText(shape.mode));
    return true;
  };
}

// The control panel alone, as tall as its whole column, in a sidebar `width`
// wide at `zoom`.
std::function<bool(QQuickView&, QObject&)> sidebar(double width, double zoom, Look look) {
  return [=](QQuickView& view, QObject&) {
    prepare(look);
    QVariantMap properties = shell::SidebarHost::install(view, &GalleryMachine::shared().engine(),
                                                         &GalleryMachine::shared().controlSettings());
    properties.insert({{QStringLiteral("zoom"), zoom}, {QStringLiteral("panelWidth"), width}});
    view.setInitialProperties(properties);
    view.setSource(QUrl(QStringLiteral("qrc:/Pelorin/Gallery/SidebarPage.qml")));
    return view.rootObject() != nullptr;
  };
}

// Scrolls the sidebar to the preset module and opens its menu.
void openPresetMenu(QQuickView& view) {
  QQuickItem* root = view.rootObject();
  auto* scroller = root->findChild<QQuickItem*>(QStringLiteral("scroller"));
  auto* menu = root->findChild<QQuickItem*>(QStringLiteral("presetMenu"));
  if (!scroller || !menu) return;
  const double y = menu->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
  scroller->setProperty("contentY", std::max(0.0, y - 260));
  QMetaObject::invokeMethod(menu, "clicked");
}

QString zoomText(double zoom) { return QString::number(zoom, 'f', 1); }

}  // namespace

void appendMainViewPages(std::vector<Page>& list) {
  const QSize popover(860, 660);
  const QSize window(860, 660);  // the floating window opens at its minimum size
  for (EQMode mode : {EQMode::basic, EQMode::advanced, EQMode::expert}) {
    const QString name = QString::fromLatin1(mode == EQMode::basic ? "basic" : mode == EQMode::advanced ? "advanced" : "expert");
    list.push_back({"main-popover-" + name, {}, {}, popover, mainView({.floating = false, .mode = mode})});
    list.push_back({"main-window-" + name, {}, {}, window, mainView({.floating = true, .mode = mode})});
  }
  list.push_back({"main-popover-idle", {}, {}, popover, mainView({.look = Look::idle})});
  list.push_back({"main-window-idle-expert", {}, {}, window,
                  mainView({.floating = true, .mode = EQMode::expert, .look = Look::idle})});
  list.push_back({"main-popover-zoom-1.6", {}, {}, popover, mainView({.zoom = 1.6})});
  list.push_back({"main-popover-preset-menu", {}, {}, popover, mainView({}), openPresetMenu});
  // The widest sidebar the divider allows, in the smallest window and in a
  // large one.
  list.push_back({"main-window-sidebar-520", {}, {}, window,
                  mainView({.floating = true, .mode = EQMode::expert, .sidebarWidth = 520})});
  list.push_back({"main-window-large", {}, {}, QSize(1280, 820),
                  mainView({.floating = true, .sidebarWidth = 520, .zoom = 1.2})});
}

void appendSidebarPages(std::vector<Page>& list) {
  // The popover's sidebar at every step of the zoom keys, the floating
  // window's default one at the four the program names.
  for (int step = 8; step <= 16; ++step)
    list.push_back({QStringLiteral("sidebar-260-zoom-%1").arg(zoomText(step / 10.0)), {}, {}, {},
                    sidebar(260, step / 10.0, Look::busy)});
  for (double zoom : {0.8, 1.0, 1.2, 1.6})
    list.push_back({QStringLiteral("sidebar-280-zoom-%1").arg(zoomText(zoom)), {}, {}, {},
                    sidebar(280, zoom, Look::busy)});
  for (double zoom : {1.0, 1.6})
    list.push_back({QStringLiteral("sidebar-260-idle-zoom-%1").arg(zoomText(zoom)), {}, {}, {},
                    sidebar(260, zoom, Look::idle)});
}

}  // namespace pelorin::ui::gallery
