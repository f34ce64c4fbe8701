#pragma once
// The work of one separation job, on a thread of its own.
#include <memory>
#include <string>

#include "JobTable.h"
#include "SeparateRequest.h"
#include "Separator.h"

namespace veltrum::cli {

// Reads the song, creates the output folder, analyses, separates with
// progress and writes one WAV file per stem, recording each step in the
// table; a failure ends the job "error" with the outermost message. Never
// throws: whatever goes wrong ends this job only.
void run_job(const std::string& id, const SeparateRequest& request, JobTable& table,
             const Separator& separator) noexcept;

// Starts run_job on a new detached thread and returns at once. If the system
// refuses the thread, the job goes to "error" at once.
void spawn_job(const std::string& id, SeparateRequest request, std::shared_ptr<JobTable> table,
               std::shared_ptr<const Separator> separator);

}  // namespace veltrum::cli
