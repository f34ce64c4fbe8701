// The model download against a loopback HTTP server: complete models with
// and without a length, error pages and statuses, the cached file and the
// size threshold, and joining a download under way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "EngineFixture.h"
#include "ModelDownloadServer.h"
#include "ModelManager.h"

namespace pelorin::stems {
namespace {

using Mode = testing::ModelDownloadServer::Mode;

struct Download {
  std::vector<double> fractions;
  bool progressOffMain = false;
  std::optional<ModelManager::Result> result;
};

// Starts ensureModel and returns the record its callbacks fill.
std::shared_ptr<Download> start(ModelManager& manager) {
  auto download = std::make_shared<Download>();
  manager.ensureModel(
      [download](double f) {
        download->fractions.push_back(f);
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) download->progressOffMain = true;
      },
      [download](const ModelManager::Result& r) { download->result = r; });
  return download;
}

bool wait(const std::shared_ptr<Download>& download) {
  return QTest::qWaitFor([&] { return download->result.has_value(); }, 60000);
}

std::vector<std::filesystem::path> partFiles() {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(modelFileURL().parent_path(), error))
    if (entry.path().extension() == ".part") found.push_back(entry.path());
  return found;
}

class ModelManagerTest : public ::testing::Test {
 protected:
  testing::EngineFixture folders;  // the data folder
  testing::ModelDownloadServer server;
  ModelManager manager{ModelManager::modelURLFor(QString::fromStdString(server.address()))};
};

TEST_F(ModelManagerTest, ACompleteModelIsMovedIntoPlaceWithProgressToOne) {
  server.setMode(Mode::model);
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  ASSERT_TRUE(*download->result) << download->result->error().toStdString();
  EXPECT_EQ(**download->result, modelFileURL());
  EXPECT_EQ(std::filesystem::file_size(modelFileURL()), 50'000'000u);
  ASSERT_FALSE(download->fractions.empty());
  EXPECT_EQ(download->fractions.back(), 1.0);
  EXPECT_FALSE(download->progressOffMain);
  EXPECT_TRUE(partFiles().empty());
  EXPECT_TRUE(ModelManager::isModelCached());
}

TEST_F(ModelManagerTest, AModelWithoutALengthCompletesWithoutProgress) {
  server.setMode(Mode::modelWithoutLength);
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  ASSERT_TRUE(*download->result) << download->result->error().toStdString();
  EXPECT_TRUE(download->fractions.empty());
  EXPECT_TRUE(ModelManager::isModelCached());
}

TEST_F(ModelManagerTest, ErrorAnswersLeaveNoFile) {
  struct Case {
    Mode mode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Mode::errorPage, kIncompleteDownload},
      {Mode::notFound, "HTTP status 404"},  // a long body does not make a 404 a model
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    server.setMode(c.mode);
    const auto download = start(manager);
    ASSERT_TRUE(wait(download));
    ASSERT_FALSE(*download->result);
    EXPECT_EQ(download->result->error().toStdString(), c.message);
    EXPECT_FALSE(std::filesystem::exists(modelFileURL()));
    EXPECT_TRUE(partFiles().empty());
  }
}

TEST_F(ModelManagerTest, AFailedDownloadKeepsTheOldFile) {
  std::filesystem::create_directories(modelFileURL().parent_path());
  std::ofstream(modelFileURL()) << "an older, shorter model";
  server.setMode(Mode::notFound);
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  EXPECT_FALSE(*download->result);
  EXPECT_TRUE(std::filesystem::exists(modelFileURL()));
}

// Only the model file's metadata is read: a folder, a FIFO or a device at
// its path is no cached model, and looking does not wait on it.
TEST_F(ModelManagerTest, WhatIsNotARegularFileIsNoCachedModel) {
  const auto path = modelFileURL();
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_directories(path.parent_path() / "big-folder");
  std::ofstream(path.parent_path() / "big").close();
  std::filesystem::resize_file(path.parent_path() / "big", 60'000'000);  // sparse
  struct Case {
    const char* name;
    std::function<void()> make;
    bool cached;
  };
  const Case cases[] = {
      {"folder", [&] { std::filesystem::create_directories(path / "inside"); }, false},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, false},
      {"link to a folder", [&] { std::filesystem::create_symlink(path.parent_path() / "big-folder", path); }, false},
      {"link to a large file", [&] { std::filesystem::create_symlink(path.parent_path() / "big", path); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.make();
    EXPECT_EQ(ModelManager::isModelCached(), c.cached);
  }
  std::filesystem::remove_all(path);
}

TEST_F(ModelManagerTest, TheSizeThresholdDecidesWhatIsCached) {
  std::filesystem::create_directories(modelFileURL().parent_path());
  std::ofstream(modelFileURL()).close();
  std::filesystem::resize_file(modelFileURL(), 50'000'000);  // sparse
  EXPECT_TRUE(ModelManager::isModelCached());
  const auto cached = start(manager);
  ASSERT_TRUE(cached->result.has_value()) << "a cached model answers at once";
  EXPECT_TRUE(*cached->result);
  EXPECT_EQ(server.requests(), 0);
  EXPECT_TRUE(cached->fractions.empty());

  std::filesystem::resize_file(modelFileURL(), 49'999'999);
  EXPECT_FALSE(ModelManager::isModelCached());
  server.setMode(Mode::model);
  const auto again = start(manager);
  ASSERT_TRUE(wait(again));
  EXPECT_TRUE(*again->result);
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(std::filesystem::file_size(modelFileURL()), 50'000'000u);
}

TEST_F(ModelManagerTest, ASecondCallJoinsTheDownloadUnderWay) {
  server.setMode(Mode::model);
  const auto first = start(manager);
  const auto second = start(manager);
  ASSERT_TRUE(wait(first));
  ASSERT_TRUE(wait(second));
  EXPECT_TRUE(*first->result);
  EXPECT_TRUE(*second->result);
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(ModelManagerTest, AnUnreachableServerIsAnError) {
  ModelManager nowhere(ModelManager::modelURLFor("http://127.0.0.1:1"));
  const auto download = start(nowhere);
  ASSERT_TRUE(wait(download));
  EXPECT_FALSE(*download->result);
  EXPECT_TRUE(partFiles().empty());
}

}  // namespace
}  // namespace pelorin::stems

