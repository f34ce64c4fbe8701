#pragma once
// The work of one separation job, on a worker thread of the job queue.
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

}  // namespace veltrum::cli
