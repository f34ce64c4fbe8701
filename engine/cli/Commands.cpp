#include "Commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "Analysis.h"
#include "AnalysisReport.h"
#include "JobServer.h"
#include "OnnxSeparator.h"
#include "PassthroughSeparator.h"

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

}  // namespace

Result<void> run_separate(const Command::Separate& args) {
  const auto song = AudioBuffer::load_wav(args.input);
  if (!song) return std::unexpected(song.error());
  write_to(stderr, "loaded " + args.input + ": " + std::to_string(song->channels.size()) + " ch, " +
                       std::to_string(song->frames()) + " frames @ " + std::to_string(song->sample_rate) +
                       " Hz\n");
  const auto separator = choose_separator(args.model);
  if (!separator) return std::unexpected(separator.error());
  auto stems = (*separator)->separate(*song);
  if (!stems) return std::unexpected(std::move(stems).error());

  // Only once the separation has worked, so a failed run leaves no folder.
  const std::filesystem::path out(args.out);
  std::error_code failure;
  std::filesystem::create_directories(out, failure);
  if (failure) return std::unexpected(Error(failure.message()).context("creating output dir " + args.out));

  for (const auto& [stem, buffer] : *stems) {
    const std::filesystem::path path = out / (std::string(stem_name(stem)) + ".wav");
    if (auto wrote = buffer.write_wav(path); !wrote) return wrote;
    write_to(stderr, "wrote " + path.string() + "\n");
  }
  return {};
}

Result<void> run_analyze(const Command::Analyze& args) {
  const auto song = AudioBuffer::load_wav(args.input);
  if (!song) return std::unexpected(song.error());
  write_to(stdout, analysis_report(analyze(song->channels, song->sample_rate)));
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
