// The cursor track: position lookup, the sidecar's JSON and its file, what
// else may sit at a sidecar's path, and stored values out of range.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "CursorTrack.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;

struct PositionCase {
  const char* name;
  std::vector<CursorSample> samples;
  double t;
  std::optional<std::pair<double, double>> expected;
};

TEST(CursorTrackTest, PositionTable) {
  const std::vector<CursorSample> track{{0.0, 0.0, 0.0}, {1.0, 1.0, 0.5}, {2.0, 0.5, 1.0}};
  const std::vector<CursorSample> shared{{0, 0, 0}, {1, 0.1, 0.1}, {1, 0.2, 0.2}, {1, 0.3, 0.3}, {2, 1, 1}};
  const std::vector<PositionCase> cases{
      {"no samples", {}, 1.0, std::nullopt},
      {"one sample, before", {{5, 0.3, 0.4}}, 0.0, std::pair{0.3, 0.4}},
      {"one sample, after", {{5, 0.3, 0.4}}, 9.0, std::pair{0.3, 0.4}},
      {"before the first", track, -1.0, std::pair{0.0, 0.0}},
      {"at the first", track, 0.0, std::pair{0.0, 0.0}},
      {"after the last", track, 7.0, std::pair{0.5, 1.0}},
      {"halfway", track, 0.5, std::pair{0.5, 0.25}},
      {"a quarter into the second stretch", track, 1.25, std::pair{0.875, 0.625}},
      {"exactly an inner sample", track, 1.0, std::pair{1.0, 0.5}},
      {"inner samples sharing the time give the last", shared, 1.0, std::pair{0.3, 0.3}},
      {"a track out of order still gives a finite answer", {{0, 0, 0}, {2, 1, 1}, {1, 0.5, 0.5}, {3, 1, 1}}, 1.5,
       std::pair{0.75, 0.75}},
  };
  for (const auto& c : cases) {
    CursorTrack t{c.samples, {}};
    const auto got = t.position(c.t);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->first, c.expected->first) << c.name;
    EXPECT_DOUBLE_EQ(got->second, c.expected->second) << c.name;
    EXPECT_TRUE(std::isfinite(got->first)) << c.name;
  }
}

TEST(CursorTrackTest, JsonIsCompactWithSamplesThenClicksAndReadsBack) {
  const CursorTrack track{{{0.016, 0.25, 0.5}, {0.1234567890123, 1, 0}}, {0.5, 1.75}};
  const std::string text = track.toJSON();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_LT(text.find("\"samples\""), text.find("\"clicks\""));
  EXPECT_EQ(text.rfind("{\"samples\":[{\"t\":0.016,\"x\":0.25,\"y\":0.5}", 0), 0u) << text;
  const auto back = CursorTrack::fromJSON(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->samples, track.samples);
  EXPECT_EQ(back->clicks, track.clicks);
}

TEST(CursorTrackTest, ReadingRequiresEveryMemberAsANumber) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {R"({"clicks":[],"samples":[{"y":1,"x":0,"t":2}]})", true},  // order does not matter
      {R"({ "samples" : [ {"t":1,"x":0.5,"y":0.5,"extra":"ok"} ], "clicks":[3], "other":true })", true},
      {R"({"samples":[]})", false},                           // no clicks
      {R"({"clicks":[]})", false},                            // no samples
      {R"({"samples":[{"t":1,"x":0.5}],"clicks":[]})", false},  // no y
      {R"({"samples":[{"t":"1","x":0.5,"y":0.5}],"clicks":[]})", false},
      {R"({"samples":[],"clicks":["a"]})", false},
      {R"({"samples":{},"clicks":[]})", false},
      {R"([1,2])", false},
      {R"({"samples":[],"clicks":[])", false},  // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(CursorTrack::fromJSON(c.text).has_value(), c.valid) << c.text;
}

TEST(CursorTrackTest, SidecarPathSitsBesideTheVideo) {
  EXPECT_EQ(cursorSidecarPath("/a/b/Pelorin_Screen_1.mp4"), fs::path("/a/b/Pelorin_Screen_1.cursor.json"));
  EXPECT_EQ(cursorSidecarPath("/a/b/take"), fs::path("/a/b/take.cursor.json"));
  EXPECT_EQ(cursorSidecarPath("/a/b.d/take.v2.mov"), fs::path("/a/b.d/take.v2.cursor.json"));
}

TEST(CursorTrackTest, WriteReplacesTheFileAndLeavesNothingElse) {
  const fs::path dir = fs::temp_directory_path() / ("cursor-track-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "take.cursor.json";
  std::ofstream(file) << "old contents that are longer than the new ones, much longer indeed";
  const CursorTrack track{{{0, 0.5, 0.5}}, {}};
  track.write(file);
  const auto back = CursorTrack::read(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->samples, track.samples);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_FALSE(CursorTrack::read(dir / "missing.cursor.json"));
  EXPECT_THROW(track.write(dir / "no-such-folder" / "x.cursor.json"), std::runtime_error);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(CursorTrackTest, WhatIsNotASidecarWithinItsBoundGivesNoTrack) {
  const fs::path dir = fs::temp_directory_path() / ("cursor-track-hostile-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "take.cursor.json";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"folder", [&] { fs::create_directories(file / "inside"); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
      {"over the bound",
       [&] {
         std::ofstream(file) << R"({"samples":[{"t":0,"x":0.5,"y":0.5}],"clicks":[]})"
                             << std::string(kMaxSidecarBytes, ' ');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file);
    c.make();
    EXPECT_FALSE(CursorTrack::read(file));
  }
  fs::remove_all(dir);
}

TEST(CursorTrackTest, ASidecarThatIsALinkIsWrittenThroughIt) {
  const fs::path dir = fs::temp_directory_path() / ("cursor-track-link-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real" / "kept.json", dir / "take.cursor.json");
  const CursorTrack track{{{0, 0.25, 0.75}}, {0.5}};
  track.write(dir / "take.cursor.json");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "take.cursor.json")));
  const auto back = CursorTrack::read(dir / "real" / "kept.json");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->samples, track.samples);
  fs::remove_all(dir);
}

TEST(CursorTrackTest, StoredValuesAreBroughtIntoRange) {
  const auto track = CursorTrack::fromJSON(
      R"({"samples":[{"t":-3,"x":5,"y":-2},{"t":1e308,"x":-1e308,"y":1e308}],"clicks":[-1,1e308]})");
  ASSERT_TRUE(track);
  ASSERT_EQ(track->samples.size(), 2u);
  EXPECT_EQ(track->samples[0], (CursorSample{0, 1, 0}));
  EXPECT_EQ(track->samples[1], (CursorSample{kMaxCursorSeconds, 0, 1}));
  ASSERT_EQ(track->clicks.size(), 2u);
  EXPECT_EQ(track->clicks[0], 0);
  EXPECT_EQ(track->clicks[1], kMaxCursorSeconds);
}

}  // namespace
}  // namespace pelorin::recording
