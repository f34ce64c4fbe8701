// The control page in the system's headless Chromium, driven by
// playwright-core, against a real control server on the real engine: the
// link dot and empty modules without a token, the modules filled after the
// token is entered, a preset chosen from the page, and a device named with
// markup shown as text. The browser run keeps screenshots for people to
// look at.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include "ControlRoutes.h"
#include "HTTPServer.h"
#include "ExtraOutputFixture.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

constexpr const char* kPageToken = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
constexpr const char* kHostileName = "<img src=x onerror=window.__pwned=1>";

class ControlPageBrowserTest : public testing::ExtraOutputFixture {};

TEST_F(ControlPageBrowserTest, PageControlsTheEngine) {
  auto& e = makeEngineWithOutput(kHostileName);
  e.setBalance(-0.25);
  e.setCurrentPresetIndex(0);

  MemoryControlSettings settings;
  settings.token = kPageToken;
  HTTPServer server(nullptr, 0);
  server.setSettings(&settings);
  installControlRoutes(server, e);
  ASSERT_TRUE(server.startServer());

  const QString shots = QStringLiteral(PELORIN_GALLERY_DIR);
  QDir().mkpath(shots);
  QProcess node;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("NODE_PATH", QStringLiteral(PELORIN_PLAYWRIGHT_MODULES));
  node.setProcessEnvironment(env);
  node.setProcessChannelMode(QProcess::MergedChannels);
  node.start("node", {QStringLiteral(PELORIN_PAGE_SCRIPT), QString::number(server.port()), kPageToken, shots});
  ASSERT_TRUE(node.waitForStarted(5000)) << "node is missing";
  QElapsedTimer timer;
  timer.start();
  while (node.state() != QProcess::NotRunning && timer.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (node.state() != QProcess::NotRunning) {
    node.kill();
    node.waitForFinished(2000);
  }
  const std::string out = node.readAll().toStdString();
  std::cout << out;
  EXPECT_EQ(node.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(node.exitCode(), 0) << "run scripts/install-playwright when playwright-core is missing";
  EXPECT_NE(out.find("DONE"), std::string::npos);

  // The preset chosen on the page is the engine's.
  EXPECT_EQ(e.currentPresetIndex(), 4);
  const auto& preset = e.presets()[4];
  ASSERT_EQ(e.equalizer().bandCount(), static_cast<int>(preset.bands.size()));
  for (std::size_t i = 0; i < preset.bands.size(); ++i)
    EXPECT_DOUBLE_EQ(e.equalizer().bands()[i].gain, preset.bands[i].gain);
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QCoreApplication)
