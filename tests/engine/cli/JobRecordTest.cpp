/*
 * Checks how job changes land in a record held by JobTable and how to_json writes that record.
 * Changes are applied by id, and the tests compare either the whole JSON text, so that an
 * unexpected field change shows, or single fields of a copy taken from the table.
 */
#include <gtest/gtest.h>

#include "JobState.h"
#include "JobTable.h"

namespace veltrum::cli {
namespace {

// Members go in ascending byte order of their names: "status" before "stems".
TEST(JobRecord, AFreshRecordIsWrittenWithItsMembersInNameOrder) {
  JobState job;
  job.id = "job-0";
  EXPECT_EQ(to_json(job).dump(),
            R"({"bpm":null,"error":null,"id":"job-0","key":null,"key_confidence":0.0,"lufs":null,)"
            R"("peak_db":null,"progress":0.0,"status":"queued","stems":[]})");
}

TEST(JobRecord, EachChangeTouchesOnlyItsOwnFields) {
  JobTable table;
  JobState fresh;
  fresh.id = "job-7";
  table.insert(fresh);
  table.update("job-7", job_change::Running{});
  // The fifth value is left empty, so peak_db must stay null while its four neighbours are filled
  // in.
  table.update("job-7", job_change::Analysis{{"C# Minor", 0.5f, 120.0f, -14.2f, std::nullopt}});
  table.update("job-7", job_change::Progress{1.0f / 3.0f});
  // No record has this id: the update must be dropped without creating one, which the failed
  // lookup below confirms.
  table.update("job-8", job_change::Failed{"nobody"});
  EXPECT_EQ(to_json(*table.find("job-7")).dump(),
            R"({"bpm":120.0,"error":null,"id":"job-7","key":"C# Minor","key_confidence":0.5,)"
            R"("lufs":-14.199999809265137,"peak_db":null,"progress":0.3333333432674408,"status":"running",)"
            R"("stems":[]})");
  EXPECT_FALSE(table.find("job-8"));

  table.update("job-7", job_change::Failed{"ort: out of memory"});
  const JobState failed = *table.find("job-7");
  EXPECT_EQ(failed.status, "error");
  EXPECT_EQ(failed.error, "ort: out of memory");
  EXPECT_EQ(failed.bpm, 120.0f);  // what was recorded before stays
  EXPECT_EQ(failed.progress, 1.0f / 3.0f);

  // Inserting an id that exists replaces its record, so the earlier bpm, key and error are null
  // again below.
  table.insert(fresh);
  // Done alone brings progress to 1.0; the stems keep the order given, not name order.
  table.update("job-7", job_change::Done{{{"drums", "/o/drums.wav"}, {"bass", "/o/bass.wav"}}});
  EXPECT_EQ(to_json(*table.find("job-7")).dump(),
            R"({"bpm":null,"error":null,"id":"job-7","key":null,"key_confidence":0.0,"lufs":null,)"
            R"("peak_db":null,"progress":1.0,"status":"done","stems":[{"name":"drums","path":"/o/drums.wav"},)"
            R"({"name":"bass","path":"/o/bass.wav"}]})");
}

}  // namespace
}  // namespace veltrum::cli
