/*
 * Runs one separation job from input file to stem files and reports its course through the job
 * table. The inner work function returns failures as values and stops at the first one; run_job
 * turns that result, or an exception, into the closing Done or Failed update. Both functions refer
 * to the job by its id alone, so its record should be in the table before they start.
 */
#include "JobRunner.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "Analysis.h"

namespace veltrum::cli {
namespace {

// Where the stem files go: the folder with its trailing "/" removed, then
// "/{name}.wav" ("/" alone therefore means the root folder).
std::string stem_path(std::string folder, Stem stem) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // A folder of "/tmp/out//" and a stem named "x" give "/tmp/out/x.wav".
  return folder + "/" + std::string(stem_name(stem)) + ".wav";
}

Result<std::vector<StemOut>> work(const std::string& id, const SeparateRequest& request, JobTable& table,
                                  const Separator& separator) {
  table.update(id, job_change::Running{});
  auto song = AudioBuffer::load_wav(request.input);
  if (!song) return std::unexpected(std::move(song).error());

  // An empty folder text would otherwise put the stems in the root folder.
  if (request.output_dir.empty()) return std::unexpected(Error("output_dir is empty"));
  std::error_code failure;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(request.output_dir, failure);
  if (failure) return std::unexpected(Error(failure.message()));

  // Recorded before the long separation, so the analysis can be seen while the job is still
  // running.
  table.update(id, job_change::Analysis{analyze(song->channels, song->sample_rate)});
  auto stems = separator.separate_with_progress(
      *song, [&](float value) { table.update(id, job_change::Progress{value}); });
  if (!stems) return std::unexpected(std::move(stems).error());

  std::vector<StemOut> written;
  for (const auto& [stem, buffer] : *stems) {
    std::string path = stem_path(request.output_dir, stem);
    // The first failed write ends the job; stems written before it stay on disk.
    if (auto wrote = buffer.write_wav(path); !wrote) return std::unexpected(std::move(wrote).error());
    written.push_back({std::string(stem_name(stem)), std::move(path)});
  }
  return written;
}

}  // namespace

void run_job(const std::string& id, const SeparateRequest& request, JobTable& table,
             const Separator& separator) noexcept {
  try {
    auto stems = work(id, request, table, separator);
    if (stems) {
      table.update(id, job_change::Done{std::move(*stems)});
    } else {
      table.update(id, job_change::Failed{stems.error().message()});
    }
  } catch (const std::bad_alloc&) {
    // Must come before the std::exception handler, which would also match bad_alloc and report it
    // as an internal error.
    table.update(id, job_change::Failed{kOutOfMemory});
  } catch (const std::exception& e) {
    table.update(id, job_change::Failed{std::string("internal error: ") + e.what()});
  } catch (...) {
    table.update(id, job_change::Failed{"internal error"});
  }
}

}  // namespace veltrum::cli
