/*
 * Checks the logger through a sink that captures records. Ordinary calls reach the sink at once,
 * while realtime calls wait in a ring of 256 records until drainRealtime() passes them on. Sink
 * and ring are shared by the whole process, so the fixture resets both around the tests.
 */
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelorin::log {
namespace {

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before setSink, or records left in the ring would be delivered to this test's sink
    // and upset its counts.
    drainRealtime();  // leftovers of other tests go to stderr
    setSink(capture);
  }
  void TearDown() override { setSink(nullptr); }
  // GoogleTest builds a new fixture for each test, so every test starts with an empty sink.
  std::shared_ptr<CaptureSink> capture = std::make_shared<CaptureSink>();
};

TEST_F(LoggerTest, FormatsWithSubsystemCategoryAndLevel) {
  Logger logger("AudioEngine");
  logger.info("rate %d Hz, %s", 48000, "ok");
  logger.error("status %d", -50);
  const auto records = capture->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].subsystem, "com.brennick.pelorin");
  EXPECT_EQ(records[0].category, "AudioEngine");
  EXPECT_EQ(records[0].level, Level::Info);
  EXPECT_EQ(records[0].message, "rate 48000 Hz, ok");
  EXPECT_EQ(records[1].level, Level::Error);
  EXPECT_EQ(records[1].message, "status -50");
}

TEST_F(LoggerTest, LongMessagesAreKeptWhole) {
  Logger logger("Test");
  const std::string text(5000, 'x');
  logger.info("%s", text.c_str());
  EXPECT_EQ(capture->messages().at(0), text);
}

TEST_F(LoggerTest, RealtimeRecordsWaitForTheDrainInOrder) {
  Logger logger("Render");
  logger.realtimeInfo("block %d", 1);
  logger.realtimeError("block %d", 2);
  // Still empty here: the realtime calls have only filled the ring.
  EXPECT_TRUE(capture->records().empty());
  drainRealtime();
  const auto records = capture->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "block 1");
  EXPECT_EQ(records[1].message, "block 2");
  EXPECT_EQ(records[1].level, Level::Error);
  EXPECT_EQ(records[1].category, "Render");
}

TEST_F(LoggerTest, FullRealtimeRingDropsInsteadOfBlocking) {
  Logger logger("Render");
  // The counter runs on across tests, so only the difference is meaningful.
  const auto droppedBefore = droppedRealtimeRecords();
  for (int i = 0; i < 1000; ++i) logger.realtimeInfo("n %d", i);
  // With no drain during the loop, the first 256 records fit and the other 744 are dropped. The
  // oldest are kept, hence "n 0" to "n 255" below.
  EXPECT_EQ(droppedRealtimeRecords() - droppedBefore, 1000u - 256u);
  drainRealtime();
  const auto messages = capture->messages();
  ASSERT_EQ(messages.size(), 256u);
  EXPECT_EQ(messages.front(), "n 0");
  EXPECT_EQ(messages.back(), "n 255");
}

TEST_F(LoggerTest, ConcurrentRealtimeProducersLoseNothingThatFits) {
  Logger logger("Render");
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&logger, t] {
      for (int i = 0; i < 50; ++i) logger.realtimeInfo("%d:%d", t, i);
    });
  for (auto& p : producers) p.join();
  drainRealtime();
  // 4 x 50 = 200 stays below the 256 places. The threads interleave freely, so only the count is
  // checked.
  EXPECT_EQ(capture->records().size(), 200u);
}

}  // namespace
}  // namespace pelorin::log
