/*
 * Keeps job records in a map guarded by one mutex. A job enters through insert and then changes
 * through update, which picks the apply overload for the kind of change held in the variant.
 * Readers get copies from find, so they never hold a record while it changes.
 */
#include "JobTable.h"

namespace veltrum::cli {
namespace {

void apply(JobState& job, job_change::Running) { job.status = "running"; }

void apply(JobState& job, job_change::Analysis&& change) {
  job.bpm = change.result.bpm;
  job.key = std::move(change.result.key);
  job.key_confidence = change.result.key_confidence;
  job.lufs = change.result.lufs;
  job.peak_db = change.result.peak_db;
}

void apply(JobState& job, job_change::Progress change) { job.progress = change.value; }

void apply(JobState& job, job_change::Done&& change) {
  job.status = "done";
  job.progress = 1.0f;
  job.stems = std::move(change.stems);
}

void apply(JobState& job, job_change::Failed&& change) {
  job.status = "error";
  job.error = std::move(change.message);
}

}  // namespace

void JobTable::insert(JobState job) {
  const std::lock_guard guard(lock_);
  // Copied out first, because the job itself is moved in the same call.
  std::string id = job.id;
  jobs_.insert_or_assign(std::move(id), std::move(job));
}

std::optional<JobState> JobTable::find(const std::string& id) const {
  const std::lock_guard guard(lock_);
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return std::nullopt;
  return found->second;
}

void JobTable::update(const std::string& id, JobChange change) {
  const std::lock_guard guard(lock_);
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return;
  // c is a named reference and so an lvalue; the move lets it bind to the overloads that take an
  // rvalue.
  std::visit([&](auto&& c) { apply(found->second, std::move(c)); }, std::move(change));
}

}  // namespace veltrum::cli
