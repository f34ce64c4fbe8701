// The API module's view, offscreen with the software renderer, on the real
// model and server: the detail row only while enabled, the LED's colour from
// the server's state, the switch, copy and regenerate by mouse. Pictures of
// both states in light and dark go to the gallery folder.
#include <QDir>
#include <cmath>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include "ApiModuleModel.h"
#include "Palette.h"
#include "support/QtTestMain.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_ControlPlugin)

namespace pelorin::shell {
namespace {

using ui::Palette;

struct ApiModuleView : ::testing::Test {
  ApiModuleView() : server(nullptr, 0), model(settings, server, [this](const QString& t) { pasteboard = t; }) {
    settings.token = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    server.setSettings(&settings);
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Pelorin/Control/ApiModule.qml")));
    for (const auto& error : view.errors()) ADD_FAILURE() << error.toString().toStdString();
    view.resize(300, 80);
    view.show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  QQuickItem* item(const char* name) { return view.rootObject()->findChild<QQuickItem*>(name); }
  void click(const char* name) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    settle();
  }
  QColor ledColor() { return item("led")->property("color").value<QColor>(); }
  bool ledLit() { return item("led")->property("on").toBool(); }
  // What the dot is painted with: the colour when lit, the kit's unlit fill otherwise.
  QColor ledFill() { return item("led")->property("fill").value<QColor>(); }
  // True when the painted dot is the kit's unlit one: faint ink at 0.3 of its opacity.
  bool ledUnlit() {
    const QColor fill = ledFill(), faint = Palette::instance().inkFaint();
    return std::abs(fill.redF() - faint.redF()) < 0.01 && std::abs(fill.greenF() - faint.greenF()) < 0.01 &&
           std::abs(fill.blueF() - faint.blueF()) < 0.01 && std::abs(fill.alphaF() - faint.alphaF() * 0.3) < 0.01;
  }
  void picture(const QString& state) {
    const QDir out(QStringLiteral(PELORIN_GALLERY_DIR));
    QDir().mkpath(out.path());
    for (auto [mode, suffix] : {std::pair{Palette::Override::Light, "light"}, {Palette::Override::Dark, "dark"}}) {
      Palette::instance().setAppearanceOverride(mode);
      view.setColor(Palette::instance().surface());
      QTest::qWait(250);  // the switch's colour animation, for the picture only
      EXPECT_TRUE(view.grabWindow().save(out.filePath(QStringLiteral("api-module-%1-%2.png").arg(state, suffix))));
    }
    Palette::instance().setAppearanceOverride(Palette::Override::Light);
  }

  MemoryControlSettings settings;
  HTTPServer server;
  QString pasteboard;
  ApiModuleModel model;
  QQuickView view;
};

TEST_F(ApiModuleView, OffShowsOnlyTheHeaderWithTheUnlitLed) {
  ASSERT_NE(view.rootObject(), nullptr);
  EXPECT_FALSE(item("details")->isVisible());
  EXPECT_EQ(ledColor(), Palette::instance().inkFaint());
  EXPECT_FALSE(ledLit());
  EXPECT_TRUE(ledUnlit());
  picture("off");
}

TEST_F(ApiModuleView, SwitchingOnShowsTheDetailsAndLightsTheLed) {
  click("toggle");
  EXPECT_TRUE(settings.enabled);
  EXPECT_TRUE(server.isRunning());
  EXPECT_TRUE(item("details")->isVisible());
  EXPECT_EQ(ledColor(), Palette::instance().led());
  EXPECT_TRUE(ledLit());
  EXPECT_EQ(ledFill(), Palette::instance().led());
  EXPECT_EQ(item("tokenPreview")->property("text").toString(), QString("3F2504E0") + QChar(0x2026));
  EXPECT_EQ(item("address")->property("text").toString(), model.addressText());
  picture("on");

  click("copy");
  EXPECT_EQ(pasteboard, settings.token);
  click("regenerate");
  EXPECT_NE(settings.token, pasteboard);
  EXPECT_EQ(item("tokenPreview")->property("text").toString(), settings.token.left(8) + QChar(0x2026));

  click("toggle");
  EXPECT_FALSE(settings.enabled);
  EXPECT_FALSE(server.isRunning());
  EXPECT_FALSE(item("details")->isVisible());
  EXPECT_EQ(ledColor(), Palette::instance().inkFaint());
  EXPECT_FALSE(ledLit());
  EXPECT_TRUE(ledUnlit());
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QGuiApplication)
