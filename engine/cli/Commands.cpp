#include "Commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "AnalysisReport.h"
#include "SongFileAnalysis.h"
#include "JobServer.h"
#include "OnnxSeparator.h"
#include "PassthroughSeparator.h"
#include "StemFiles.h"

namespace veltrum::cli {
namespace {

void write_to(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

Result<std::unique_ptr<Separator>> choose_separator(const std::optional<std::string>& model) {
  if (!model) {
    write_to(stderr, "no model given; using passthrough placeholder\n");
    return std::make_unique<PassthroughSeparator>();
  }
  write_to(stderr, "loading model " + *model + "\n");
  auto loaded = OnnxSeparator::load(*model);
  if (!loaded) return std::unexpected(std::move(loaded).error());
  return std::unique_ptr<Separator>(std::move(*loaded));
}

// The output folder itself when it exists, else the nearest folder above it
// that does ("." for a relative path with none).
std::filesystem::path nearest_existing_folder(const std::filesystem::path& out) {
  std::filesystem::path at = out;
  for (;;) {
    std::error_code failure;
    const auto status = std::filesystem::status(at.empty() ? "." : at, failure);
    if (std::filesystem::is_directory(status)) return at.empty() ? "." : at;
    // Something that is not a folder stands in the way: the folder cannot
    // be made, which only shows after the separation; meanwhile the files
    // wait beside it.
    if (std::filesystem::exists(status)) return at.has_parent_path() ? at.parent_path() : ".";
    if (at.empty() || at == at.parent_path()) return ".";
    at = at.parent_path();
  }
}

}  // namespace

Result<void> run_separate(const Command::Separate& args) {
  auto song = SongFile::open(args.input);
  if (!song) return std::unexpected(song.error());
  write_to(stderr, "loaded " + args.input + ": " + std::to_string(song->channel_count()) + " ch, " +
                       std::to_string(song->frames()) + " frames @ " + std::to_string(song->sample_rate()) +
                       " Hz\n");
  const auto separator = choose_separator(args.model);
  if (!separator) return std::unexpected(separator.error());

  // The stems are written as they are finished, to temporary files in the
  // nearest existing folder of the output path: its own file system, where
  // the files can be renamed into the folder at the end, which is only
  // created once the separation has worked (a failed run leaves no folder).
  const std::filesystem::path out(args.out);
  const std::filesystem::path scratch = nearest_existing_folder(out);
  const StemLayout layout = (*separator)->stem_layout(song->channel_count(), song->sample_rate(), song->frames());
  if (auto fits = StemFiles::check(out, layout); !fits) return fits;
  auto files = StemFiles::create(scratch, out, layout);
  if (!files) {
    // Whatever refuses a file in the folder the output folder would be made
    // in refuses that folder too.
    if (!std::filesystem::is_directory(out)) {
      return std::unexpected(Error(files.error().chain().back()).context("creating output dir " + args.out));
    }
    return std::unexpected(files.error());
  }
  if (auto separated = (*separator)->separate_song(*song, *files, [](float) {}); !separated) return separated;

  std::error_code failure;
  std::filesystem::create_directories(out, failure);
  if (failure) return std::unexpected(Error(failure.message()).context("creating output dir " + args.out));

  for (Stem stem : kStems) {
    if (auto committed = files->commit(stem); !committed) return committed;
    write_to(stderr, "wrote " + files->path(stem).string() + "\n");
  }
  return {};
}

Result<void> run_analyze(const Command::Analyze& args) {
  // Measured as the file is read, without holding the song.
  const auto analysis = analyze_file(args.input);
  if (!analysis) return std::unexpected(analysis.error());
  write_to(stdout, analysis_report(*analysis));
  return {};
}

namespace {

Result<void> run_unguarded(const Command& command) {
  if (const auto* separate = std::get_if<Command::Separate>(&command.action)) return run_separate(*separate);
  if (const auto* analyze_args = std::get_if<Command::Analyze>(&command.action)) return run_analyze(*analyze_args);
  const auto& serve_args = std::get<Command::Serve>(command.action);
  return serve(serve_args.host, serve_args.port, serve_args.model);
}

}  // namespace

Result<void> run(const Command& command) {
  // A song too long for this machine's memory is an error like any other,
  // not an abort.
  try {
    return run_unguarded(command);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error(kOutOfMemory));
  } catch (const std::length_error&) {
    return std::unexpected(Error(kOutOfMemory));
  }
}

}  // namespace veltrum::cli
