/*
 * Writes the stems of a separation to WAV files through one writer per stem, indexed by the stem's
 * enum value. check() judges a layout before a file is opened, create() opens the writers,
 * append() feeds them, and commit() finishes and releases one writer at a time, so a stem takes no
 * more samples after its commit.
 */
#include "StemFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace veltrum {

Result<void> StemFiles::check(const std::filesystem::path& folder, const StemLayout& layout) {
  if (auto fits = WavWriter::check_fits(layout.channels, layout.sample_rate, layout.frames); !fits) {
    return std::unexpected(std::move(fits).error().context("creating WAV " + StemFiles(folder).path(kStems[0]).string()));
  }
  return {};
}

Result<StemFiles> StemFiles::create(const std::filesystem::path& scratch, const std::filesystem::path& folder,
                                    const StemLayout& layout) {
  StemFiles files(folder);
  for (Stem stem : kStems) {
    const std::filesystem::path path = files.path(stem);
    // The channel count is narrowed to 16 bits here, so check() must have accepted the layout
    // first.
    auto writer = WavWriter::create_in(scratch, path, static_cast<std::uint16_t>(layout.channels), layout.sample_rate);
    if (!writer) return std::unexpected(std::move(writer).error().context("creating WAV " + path.string()));
    files.writers_[static_cast<std::size_t>(stem)].emplace(std::move(*writer));
  }
  return files;
}

std::filesystem::path StemFiles::path(Stem stem) const { return folder_ / (std::string(stem_name(stem)) + ".wav"); }

Result<void> StemFiles::append(Stem stem, std::span<const std::span<const float>> channels) {
  const std::size_t count = channels.size();
  const std::size_t frames = count == 0 ? 0 : channels[0].size();
  interleaved_.resize(frames * count);
  // Frame f of channel c lands at f * count + c: with two channels, frame 3 of the second goes to
  // index 7.
  for (std::size_t c = 0; c < count; ++c)
    for (std::size_t f = 0; f < frames; ++f) interleaved_[f * count + c] = channels[c][f];
  return writers_[static_cast<std::size_t>(stem)]->write(interleaved_);
}

Result<void> StemFiles::commit(Stem stem) {
  const std::filesystem::path target = path(stem);
  struct stat info {};
  // The rename would refuse a folder too, but only after finalizing and under the other message.
  if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::unexpected(Error::from_errno(EISDIR).context("creating WAV " + target.string()));
  }
  auto& writer = writers_[static_cast<std::size_t>(stem)];
  auto finished = writer->finalize();
  writer.reset();
  if (!finished) return std::unexpected(std::move(finished).error().context("finalizing WAV " + target.string()));
  return {};
}

}  // namespace veltrum
