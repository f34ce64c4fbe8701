// The API module's model: the switch restarts or stops the server, the
// address and token preview (once the token is known), copy and regenerate.
#include "ApiModuleModel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include "LateTokenSettings.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

// Drives the model without a view, on settings held in memory and shared with the server, so what
// the model writes there is what the server reads. Results are seen through signal counts, the
// settings fields and a string that the copy callback fills. The model is declared last because it
// is built from the settings and the server and must go before them.
struct ApiModule : ::testing::Test {
  ApiModule() : server(nullptr, 0), model(settings, server, [this](const QString& text) { pasteboard = text; }) {
    settings.token = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    server.setSettings(&settings);
  }
  MemoryControlSettings settings;
  HTTPServer server;
  // A marker value: if it is still there after a copy, nothing was copied.
  QString pasteboard = "earlier";
  ApiModuleModel model;
};

TEST_F(ApiModule, SwitchStoresTheSettingAndStartsOrStopsTheServer) {
  QSignalSpy running(&model, &ApiModuleModel::isRunningChanged);
  EXPECT_FALSE(model.apiEnabled());
  model.setApiEnabled(true);
  EXPECT_TRUE(settings.enabled);
  EXPECT_TRUE(model.isRunning());
  EXPECT_EQ(running.count(), 1);
  // On again: the running listener is stopped and started anew.
  model.setApiEnabled(true);
  EXPECT_TRUE(model.isRunning());
  // The stop and the start signal once each, so the count goes from 1 to 3 although isRunning() is
  // true before and after.
  EXPECT_EQ(running.count(), 3);
  model.setApiEnabled(false);
  EXPECT_FALSE(settings.enabled);
  EXPECT_FALSE(model.isRunning());
  EXPECT_EQ(running.count(), 4);
}

TEST_F(ApiModule, AddressAndTokenPreview) {
  HTTPServer standard;
  ApiModuleModel standardModel(settings, standard, nullptr);
  EXPECT_EQ(standardModel.addressText(), "localhost:33773");
  EXPECT_EQ(model.tokenPreview(), QString("3F2504E0") + QChar(0x2026));
  // Shorter than the eight characters normally shown, so it appears whole, still with the
  // ellipsis. No signal is needed, as the preview reads the settings at each call.
  settings.token = "abc";
  EXPECT_EQ(model.tokenPreview(), QString("abc") + QChar(0x2026));
}

TEST_F(ApiModule, TheTokenIsShownAndCopiedOnlyOnceItIsKnown) {
  testing::LateTokenSettings late;
  // The field already holds text, but until tell() is called the model must neither show nor copy
  // it.
  late.token = "FILE-TOKEN-NOT-YET-SETTLED";
  ApiModuleModel waiting(late, server, [this](const QString& text) { pasteboard = text; });
  QSignalSpy token(&waiting, &ApiModuleModel::tokenChanged);
  EXPECT_EQ(waiting.tokenPreview(), QString(QChar(0x2026)));
  waiting.copyToken();
  EXPECT_EQ(pasteboard, "earlier");

  late.tell("0B1C2D3E-4F50-4A6B-8C7D-8E9FA0B1C2D3");
  EXPECT_EQ(token.count(), 1);
  EXPECT_EQ(waiting.tokenPreview(), QString("0B1C2D3E") + QChar(0x2026));
  waiting.copyToken();
  EXPECT_EQ(pasteboard, "0B1C2D3E-4F50-4A6B-8C7D-8E9FA0B1C2D3");
}

TEST_F(ApiModule, CopyPutsTheWholeTokenAndRegenerateRefusesTheOldOne) {
  model.copyToken();
  EXPECT_EQ(pasteboard, settings.token);
  const QString old = settings.token;
  QSignalSpy token(&model, &ApiModuleModel::tokenChanged);
  model.regenerateToken();
  EXPECT_EQ(token.count(), 1);
  EXPECT_NE(settings.token, old);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(settings.token)
                  .hasMatch())
      << settings.token.toStdString();
  EXPECT_EQ(pasteboard, old);  // until Copy is pressed again
  const auto request = [](const QString& t) { return "GET /api/volume HTTP/1.1\r\nAuthorization: Bearer " + t + "\r\n\r\n"; };
  // The server was never started: handleRequest() answers directly, and the old token is refused
  // at once.
  EXPECT_TRUE(server.handleRequest(request(old)).startsWith("HTTP/1.1 401"));
  EXPECT_FALSE(server.handleRequest(request(settings.token)).startsWith("HTTP/1.1 401"));
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QCoreApplication)
