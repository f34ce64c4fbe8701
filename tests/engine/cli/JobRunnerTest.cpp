// One job's run, in this process, with separators that fail in ways a real
// one can: here, running out of memory.
#include "JobRunner.h"

#include <gtest/gtest.h>

#include <new>

#include "TemporaryFolder.h"

namespace veltrum::cli {
namespace {

// Both ways of separating throw, so the job meets the failure whichever one it takes. The layout
// query answers normally, so that it is not the cause of the error.
class ExhaustedSeparator : public Separator {
 public:
  Result<StemBuffers> separate_with_progress(const AudioBuffer&, const ProgressCallback&) const override {
    throw std::bad_alloc();
  }
  StemLayout stem_layout(std::size_t channels, std::uint32_t rate, std::size_t frames) const override {
    return {channels, rate, frames};
  }
  Result<void> separate_song(SongFile&, StemSink&, const ProgressCallback&) const override { throw std::bad_alloc(); }
};

TEST(JobRunner, AnAllocationFailureEndsTheJobInErrorNotTheProcess) {
  pelorin::testing::TemporaryFolder folder;
  const auto input = folder.path() / "song.wav";
  // The song must really exist and be readable, or the job could end in error for another reason.
  ASSERT_TRUE((AudioBuffer{{std::vector<float>(2000, 0.1f)}, 44100}.write_wav(input)));
  JobTable table;
  JobState record;
  record.id = "job-0";
  table.insert(record);

  // Runs on the test's own thread, so an exception that escaped would fail this test instead of
  // leaving a record to check.
  run_job("job-0", SeparateRequest{input.string(), (folder.path() / "out").string()}, table, ExhaustedSeparator());
  const auto after = table.find("job-0");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, "error");
  EXPECT_EQ(after->error, std::optional<std::string>("out of memory"));
}

}  // namespace
}  // namespace veltrum::cli
