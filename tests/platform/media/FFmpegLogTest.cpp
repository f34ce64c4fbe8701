// FFmpeg's messages reach the program's log as whole lines under "FFmpeg":
// libx264's closing statistics become records and nothing of them is
// printed raw to standard error; lines given in pieces arrive as one record;
// errors stay errors; what FFmpeg's level hides stays hidden.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "FFmpegLog.h"
#include "PixelBuffer.h"
#include "VideoEncoder.h"
#include "log/Logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace pelorin::media {
namespace {

// What the process writes to standard error while it lives.
class StderrCapture {
 public:
  // The swap happens at the descriptor level, so text that C libraries write is caught as well as
  // the program's own. The flush comes first, since text still buffered from before would
  // otherwise land in the capture.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    std::FILE* file = std::tmpfile();
    file_ = file;
    ::dup2(::fileno(file), STDERR_FILENO);
  }
  ~StderrCapture() { release(); }
  // Ends the capture before reading, so nothing written after the first call is included. The
  // rewind is needed because the redirected writes moved the offset that file_ shares with the
  // duplicated descriptor.
  std::string text() {
    release();
    std::rewind(file_);
    std::string all;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) all.append(buffer, n);
    return all;
  }

 private:
  // Flushes while standard error still points at the file, so the last buffered text is captured.
  // Setting saved_ to -1 makes the destructor's call do nothing once text() has already restored
  // the descriptor.
  void release() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

class FFmpegLogTest : public ::testing::Test {
 protected:
  // FFmpeg's level is global to the process and the second test raises it, so each test sets it
  // again here.
  FFmpegLogTest() {
    sendFFmpegLogToProgramLog();
    log::setSink(sink);
    av_log_set_level(AV_LOG_INFO);
  }
  ~FFmpegLogTest() override { log::setSink(nullptr); }

  std::shared_ptr<log::CaptureSink> sink = std::make_shared<log::CaptureSink>();
};

TEST_F(FFmpegLogTest, TheH264EncodersStatisticsAreLogRecordsNotRawLines) {
  // The capture starts before the encoder exists and is read after the inner block has destroyed
  // it, because libx264 reports its statistics on closing.
  StderrCapture captured;
  {
    VideoSettings settings;
    settings.width = 64;
    settings.height = 48;
    VideoEncoder encoder(settings, false);
    PixelBuffer picture(64, 48);
    for (int i = 0; i < 5; ++i) encoder.encode(picture, i * 3000, [](AVPacket*) {});
    encoder.finish([](AVPacket*) {});
  }
  const std::string raw = captured.text();
  EXPECT_EQ(raw.find("libx264"), std::string::npos) << raw;
  int statistics = 0;
  for (const auto& record : sink->records()) {
    // rfind with position 0 matches only at the start of the message, so this is a prefix test.
    if (record.message.rfind("libx264: frame I:", 0) != 0) continue;
    ++statistics;
    EXPECT_EQ(record.category, "FFmpeg");
    EXPECT_EQ(record.level, log::Level::Info);
    EXPECT_EQ(record.message.find('\n'), std::string::npos) << record.message;
  }
  EXPECT_EQ(statistics, 1);
}

TEST_F(FFmpegLogTest, LinesArriveWholeAtTheirLevelAndHiddenOnesStayHidden) {
  // No newline ends this piece, so it must be held until the next call completes the line.
  av_log(nullptr, AV_LOG_INFO, "kept %d ", 1);
  av_log(nullptr, AV_LOG_INFO, "in %s\n", "pieces");
  av_log(nullptr, AV_LOG_ERROR, "a refused packet\n");
  av_log(nullptr, AV_LOG_WARNING, "a warning\n");
  av_log(nullptr, AV_LOG_DEBUG, "too detailed\n");
  av_log_set_level(AV_LOG_ERROR);
  av_log(nullptr, AV_LOG_WARNING, "below the level\n");
  const auto records = sink->records();
  // Six calls leave three records: two pieces join into one, the debug line exceeds the Info
  // level, and the last warning exceeds the Error level.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "kept 1 in pieces");
  EXPECT_EQ(records[0].level, log::Level::Info);
  EXPECT_EQ(records[1].message, "a refused packet");
  EXPECT_EQ(records[1].level, log::Level::Error);
  EXPECT_EQ(records[2].message, "a warning");
  // Warnings are expected as Info.
  EXPECT_EQ(records[2].level, log::Level::Info);
}

}  // namespace
}  // namespace pelorin::media
