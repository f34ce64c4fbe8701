// The asset writer for live sources: a real-time video input encodes on a
// thread of its own (every frame it took is in the file, what it queued is
// encoded at the finish, a burst that fills its queue is refused rather than
// waited for, a cancel with frames queued ends at once, colours
// survive the conversion on several threads), a
// capped quality (a simple moving picture costs little, noise stays under
// the cap), and movie fragments (a file cut off part-way still plays, a
// disk that fills mid-fragment leaves the file at its last whole fragment).
// Files are checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "../../app/recording/FileSizeLimit.h"
#include "AssetReader.h"
#include "AssetWriter.h"
#include "MediaReadback.h"
#include "support/MediaProbe.h"

using namespace pelorin::media;
using namespace pelorin::media::test;
using namespace std::chrono_literals;

namespace {

constexpr int kLiveWidth = 320;
constexpr int kLiveHeight = 240;

MediaTime liveFrameTime(int i) { return MediaTime{i, 60}; }

// Scrolling vertical bars with a faint grain that differs in every frame:
// a picture that moves all over but whose detail is worth little (what a
// steady quality leaves out and an average rate far above it spends bits on).
void drawBars(PixelBuffer& frame, int i) {
  std::minstd_rand grain(std::uint32_t(i) + 1);
  for (int y = 0; y < frame.height(); ++y) {
    std::uint8_t* p = frame.row(y);
    for (int x = 0; x < frame.width(); ++x, p += 4) {
      const int band = ((x + 4 * i) / 16) % 6;
      const int g = int(grain() % 5) - 2;
      p[0] = std::uint8_t(band * 40 + 10 + g);
      p[1] = std::uint8_t(240 - band * 30 + g);
      p[2] = std::uint8_t((band % 2 ? 220 : 30) + g);
      p[3] = 255;
    }
  }
}

void drawNoise(PixelBuffer& frame, std::mt19937& random) {
  for (int y = 0; y < frame.height(); ++y) {
    auto* p = reinterpret_cast<std::uint32_t*>(frame.row(y));
    for (int x = 0; x < frame.width(); ++x) p[x] = random() | 0xFF000000u;
  }
}

// Waits (generously) until the input takes a frame, as a source that can
// wait would; false when it never does.
bool waitUntilReady(const AssetWriterInput& input) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!input.isReadyForMoreMediaData()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Packet times and sizes of the file's video, from ffprobe.
std::vector<std::pair<double, long>> videoPackets(const std::filesystem::path& file) {
  std::istringstream lines(runCapture("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of "
                                      "csv=p=0 " +
                                      shellQuote(file.string())));
  std::vector<std::pair<double, long>> packets;
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    packets.emplace_back(std::stod(line.substr(0, comma)), std::stol(line.substr(comma + 1)));
  }
  return packets;
}

// Video frames ffmpeg decodes from the file; -1 when it cannot read it.
int decodableFrames(const std::filesystem::path& file) {
  const std::string out = runCapture("ffprobe -v quiet -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 " +
                                     shellQuote(file.string()));
  try {
    return std::stoi(out);
  } catch (const std::exception&) {
    return -1;
  }
}

struct Live {
  std::unique_ptr<AssetWriter> writer;
  std::shared_ptr<AssetWriterInput> video;
};

Live startLive(const std::filesystem::path& path, VideoSettings settings, std::optional<MediaTime> fragments = {}) {
  Live live{std::make_unique<AssetWriter>(path, FileType::mpeg4), AssetWriterInput::makeVideo(settings)};
  live.video->expectsMediaDataInRealTime = true;
  live.writer->add(live.video);
  if (fragments) live.writer->setMovieFragmentInterval(*fragments);
  EXPECT_TRUE(live.writer->startWriting());
  live.writer->startSession(MediaTime::zero());
  return live;
}

VideoSettings cappedSettings(std::int64_t cap) {
  VideoSettings s{VideoCodec::h264, kLiveWidth, kLiveHeight, 0, 60};
  s.dataRateLimit = cap;
  s.encoderThreads = 0;
  return s;
}

class AssetWriterLiveTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = freshFolder("assetwriter-live");
};

}  // namespace

TEST_F(AssetWriterLiveTest, FramesTakenByARealTimeInputAreAllInTheFileQueuedOnesIncluded) {
  const auto path = dir / "paced.mp4";
  Live live = startLive(path, cappedSettings(2'000'000));
  int taken = 0;
  for (int i = 0; i < 90; ++i) {
    ASSERT_TRUE(waitUntilReady(*live.video)) << i;
    PixelBufferRef frame = live.video->pixelBufferPool().makeBuffer();
    drawBars(*frame, i);
    if (live.video->append(std::move(frame), liveFrameTime(i))) ++taken;
  }
  EXPECT_EQ(taken, 90);
  // The last frames are still queued or in the encoder: the finish encodes them.
  live.video->markAsFinished();
  EXPECT_FALSE(live.video->append(live.video->pixelBufferPool().makeBuffer(), liveFrameTime(90)));
  live.writer->finishWritingAndWait();
  EXPECT_EQ(live.writer->status(), AssetWriter::Status::completed);
  EXPECT_EQ(decodableFrames(path), 90);
  // Frames come from a few recycled buffers, all back in the pool now.
  EXPECT_GE(live.video->pixelBufferPool().freeCount(), 1u);
  EXPECT_LE(live.video->pixelBufferPool().freeCount(), AssetWriterInput::kRealTimeQueueDepth + 2);
}

// A burst of full-screen frames of noise, handed over as fast as a source
// can: the input refuses what finds its queue full instead of making the
// source wait, takes frames again once its encoder caught up, and the file
// holds exactly the frames it took.
TEST_F(AssetWriterLiveTest, ABurstIsRefusedWhileTheQueueIsFullAndTakenAgainOnceTheEncoderCaughtUp) {
  const auto path = dir / "burst.mp4";
  VideoSettings settings{VideoCodec::h264, 1920, 1080, 0, 60};
  settings.dataRateLimit = 20'000'000;
  settings.encoderThreads = 1;  // one slow encoding thread: the queue fills at once
  Live live = startLive(path, settings);
  // A few screens of noise, each handed over again and again as a capture
  // hands over the frame it holds: the input copies what it takes.
  std::mt19937 random(11);
  std::vector<PixelBuffer> screens(3, PixelBuffer(1920, 1080));
  for (auto& screen : screens) drawNoise(screen, random);
  constexpr int kBurst = 64;
  int taken = 0, refused = 0;
  for (int i = 0; i < kBurst; ++i) {
    if (live.video->append(screens[std::size_t(i) % screens.size()], liveFrameTime(i)))
      ++taken;
    else
      ++refused;
  }
  EXPECT_GT(refused, 0) << "every frame of the burst was taken: the source waited for the encoder";
  EXPECT_GE(taken, 1);
  // Once the encoder caught up the input takes frames again.
  ASSERT_TRUE(waitUntilReady(*live.video));
  EXPECT_TRUE(live.video->append(screens[0], liveFrameTime(kBurst)));
  live.video->markAsFinished();
  live.writer->finishWritingAndWait();
  ASSERT_EQ(live.writer->status(), AssetWriter::Status::completed);
  EXPECT_EQ(decodableFrames(path), taken + 1);
}

TEST_F(AssetWriterLiveTest, ACancelWithFramesQueuedEndsAtOnceAndRemovesTheFile) {
  const auto path = dir / "cancelled.mp4";
  Live live = startLive(path, cappedSettings(2'000'000));
  for (int i = 0; i < 20; ++i) {
    PixelBufferRef frame = live.video->pixelBufferPool().makeBuffer();
    drawBars(*frame, i);
    live.video->append(std::move(frame), liveFrameTime(i));
  }
  live.writer->cancelWriting();
  EXPECT_EQ(live.writer->status(), AssetWriter::Status::cancelled);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(live.video->isReadyForMoreMediaData());
}

// Colours survive the conversion on several threads (the BT.709 matrix the
// file is tagged with, the full range of the screen into video range).
TEST_F(AssetWriterLiveTest, ColoursComeBackFromAFileOfTheRealTimeInput) {
  const auto path = dir / "colours.mp4";
  const std::uint32_t colours[] = {0xD02020, 0x20C040, 0x3050E0, 0x808080};  // 0xRRGGBB
  Live live = startLive(path, cappedSettings(4'000'000));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(waitUntilReady(*live.video));
    PixelBufferRef frame = live.video->pixelBufferPool().makeBuffer();
    for (int y = 0; y < kLiveHeight; ++y)
      for (int x = 0; x < kLiveWidth; ++x) {
        const std::uint32_t rgb = colours[x * 4 / kLiveWidth];
        std::uint8_t* p = frame->row(y) + x * 4;
        p[0] = rgb & 0xFF, p[1] = rgb >> 8 & 0xFF, p[2] = rgb >> 16 & 0xFF, p[3] = 255;
      }
    ASSERT_TRUE(live.video->append(std::move(frame), liveFrameTime(i)));
  }
  live.video->markAsFinished();
  live.writer->finishWritingAndWait();
  AssetReader reader(path);
  auto output = reader.addVideoOutput(reader.tracks(MediaType::video).at(0).trackID);
  ASSERT_TRUE(reader.startReading());
  const auto sample = output->copyNextSampleBuffer();
  ASSERT_TRUE(sample && sample->pixelBuffer);
  for (int band = 0; band < 4; ++band) {
    const std::uint8_t* p = sample->pixelBuffer->row(kLiveHeight / 2) + (band * kLiveWidth / 4 + kLiveWidth / 8) * 4;
    const std::uint32_t rgb = colours[band];
    EXPECT_NEAR(p[2], int(rgb >> 16 & 0xFF), 8) << "red of band " << band;
    EXPECT_NEAR(p[1], int(rgb >> 8 & 0xFF), 8) << "green of band " << band;
    EXPECT_NEAR(p[0], int(rgb & 0xFF), 8) << "blue of band " << band;
  }
}

// The cap is a decoder buffer of one second at `cap` bits a second; a screen whose
// picture only scrolls is encoded at a steady quality far below it (an
// average bit rate would spend the whole cap on it).
TEST_F(AssetWriterLiveTest, CappedQualityKeepsNoiseUnderTheCapAndSpendsLittleOnASimplePicture) {
  constexpr std::int64_t kCap = 1'000'000;
  struct Case {
    const char* name;
    bool noise;
  } cases[] = {{"bars", false}, {"noise", true}};
  std::map<std::string, double> bitsPerSecond;
  for (const auto& c : cases) {
    const auto path = dir / (std::string(c.name) + ".mp4");
    Live live = startLive(path, cappedSettings(kCap));
    std::mt19937 random(7);
    for (int i = 0; i < 180; ++i) {
      ASSERT_TRUE(waitUntilReady(*live.video)) << c.name << " " << i;
      PixelBufferRef frame = live.video->pixelBufferPool().makeBuffer();
      if (c.noise)
        drawNoise(*frame, random);
      else
        drawBars(*frame, i);
      ASSERT_TRUE(live.video->append(std::move(frame), liveFrameTime(i)));
    }
    live.video->markAsFinished();
    live.writer->finishWritingAndWait();
    ASSERT_EQ(live.writer->status(), AssetWriter::Status::completed) << c.name;
    const auto packets = videoPackets(path);
    ASSERT_EQ(packets.size(), 180u) << c.name;
    // A decoder's buffer of one second of the cap, filled at the cap and
    // 90 % full at the start, never runs dry (10 % of it allowed for the
    // rounding of the encoder's model).
    double fullness = 0.9 * double(kCap), lowest = fullness;
    long total = 0;
    for (const auto& packet : packets) {
      total += packet.second;
      fullness = std::min(double(kCap), fullness + double(kCap) / 60) - double(packet.second) * 8;
      lowest = std::min(lowest, fullness);
    }
    EXPECT_GE(lowest, -0.1 * double(kCap)) << c.name << ": the stream went over the cap";
    bitsPerSecond[c.name] = total * 8 / 3.0;
  }
  EXPECT_LT(bitsPerSecond["bars"], kCap / 4) << "a simple moving picture spent " << bitsPerSecond["bars"] << " bit/s";
  EXPECT_GT(bitsPerSecond["noise"], kCap / 2) << "noise is held at the cap, not starved";
}

TEST_F(AssetWriterLiveTest, AFragmentedMovieStillPlaysWhenTheProgramDiesOrTheDiskFillsPartWay) {
  const auto path = dir / "fragments.mp4";
  Live live = startLive(path, cappedSettings(2'000'000), MediaTime{1, 2});
  for (int i = 0; i < 240; ++i) {
    ASSERT_TRUE(waitUntilReady(*live.video)) << i;
    PixelBufferRef frame = live.video->pixelBufferPool().makeBuffer();
    drawBars(*frame, i);
    ASSERT_TRUE(live.video->append(std::move(frame), liveFrameTime(i)));
  }
  // What the program leaves when it dies now: the file as it is on disk.
  const auto died = dir / "died.mp4";
  std::filesystem::copy_file(path, died);
  EXPECT_GE(decodableFrames(died), 60) << "the fragments written so far are not on disk";
  live.video->markAsFinished();
  live.writer->finishWritingAndWait();
  ASSERT_EQ(live.writer->status(), AssetWriter::Status::completed);
  EXPECT_EQ(decodableFrames(path), 240);
  const auto info = ffprobe(path);
  ASSERT_TRUE(info.is_object());
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 4.0, 0.05);

  // What a full disk leaves: the first 60 % of the bytes.
  const auto bytes = readBytes(path);
  const auto cut = dir / "cut.mp4";
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             std::streamsize(bytes.size() * 6 / 10));
  const auto packets = videoPackets(cut);
  EXPECT_GE(packets.size(), 60u) << "the cut file should keep its first whole fragments";
  EXPECT_LT(packets.size(), 240u);
  EXPECT_GE(decodableFrames(cut), 60);
}

// Four seconds of bars in half-second fragments, on a disk that holds
// `diskBytes` (none: no limit); the writer's status once finished.
AssetWriter::Status writeFragments(const std::filesystem::path& path, std::optional<std::uint64_t> diskBytes) {
  std::optional<pelorin::recording::test::FileSizeLimit> disk;
  if (diskBytes) disk.emplace(*diskBytes);
  Live live = startLive(path, cappedSettings(2'000'000), MediaTime{1, 2});
  for (int i = 0; i < 240 && live.writer->status() == AssetWriter::Status::writing; ++i) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!live.video->isReadyForMoreMediaData() && live.writer->status() == AssetWriter::Status::writing &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    PixelBufferRef frame = live.video->pixelBufferPool().makeBuffer();
    drawBars(*frame, i);
    live.video->append(std::move(frame), liveFrameTime(i));
  }
  live.video->markAsFinished();
  live.writer->finishWritingAndWait();
  return live.writer->status();
}

// The disk fills inside the third fragment's index, or inside its media:
// the writer fails, and the file it leaves ends with the second fragment,
// declaring exactly the frames that decode.
TEST_F(AssetWriterLiveTest, ADiskThatFillsMidFragmentLeavesTheFileAtItsLastWholeFragment) {
  ASSERT_EQ(writeFragments(dir / "layout.mp4", std::nullopt), AssetWriter::Status::completed);
  const auto boxes = topLevelBoxes(dir / "layout.mp4");
  const TopBox thirdIndex = nthBox(boxes, "moof", 2), thirdData = nthBox(boxes, "mdat", 2);
  ASSERT_GT(thirdData.size, 0u);
  struct Case {
    const char* name;
    std::uint64_t diskFullAt;
  } cases[] = {{"inside the index", thirdIndex.offset + thirdIndex.size / 2},
               {"inside the media", thirdData.offset + thirdData.size / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (std::string("full-") + std::to_string(c.diskFullAt) + ".mp4");
    EXPECT_EQ(writeFragments(path, c.diskFullAt), AssetWriter::Status::failed);
    // (The encoder's threads may make a byte more or less than in the
    // layout; the file's own boxes show where it ends.)
    const auto left = topLevelBoxes(path);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.back().type, "mdat");
    EXPECT_EQ(left.back().end(), std::filesystem::file_size(path)) << "the file ends with a whole fragment";
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const TopBox& b) { return b.type == "moof"; }), 2);
    const int decodable = decodableFrames(path);
    EXPECT_GE(decodable, 60);
    const auto declared = playableLength(path);
    ASSERT_TRUE(declared) << "the file plays";
    // Within a frame: the last frame's own length may not be counted.
    EXPECT_NEAR(declared->seconds(), decodable / 60.0, 1.5 / 60) << "it declares what decodes";
  }
}
