#pragma once
// The stem files of a separation, written as the stems are finished: each
// stem goes from the start to a temporary file in a scratch folder, and
// reaches its own path ("{folder}/{name}.wav") only when committed, once the
// separation has worked. Uncommitted files are removed with the object.
//
// The scratch folder must be on the file system of the stems' folder (the
// nearest existing folder above it, say), so that a commit is a rename.
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "Separator.h"
#include "WavWriter.h"

namespace veltrum {

class StemFiles final : public StemSink {
 public:
  // Whether stems of `layout` fit in WAV files; if not, "creating WAV
  // {path}" (the first stem's path) around why.
  static Result<void> check(const std::filesystem::path& folder, const StemLayout& layout);

  // One temporary 32-bit float WAV file per stem in `scratch`, for stems of
  // `layout`. Errors: "creating WAV {path}" (the stem's own path) around the
  // system's message.
  static Result<StemFiles> create(const std::filesystem::path& scratch, const std::filesystem::path& folder,
                                  const StemLayout& layout);

  // The stem's path in the stems' folder.
  std::filesystem::path path(Stem stem) const;

  // Interleaves the channels and appends them to the stem's file.
  Result<void> append(Stem stem, std::span<const std::span<const float>> channels) override;

  // Writes the sizes and moves the stem's file to its path. Errors:
  // "creating WAV {path}" around "Is a directory" when a folder stands
  // there; "finalizing WAV {path}" around the system's message otherwise.
  Result<void> commit(Stem stem);

 private:
  explicit StemFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path folder_;
  std::array<std::optional<WavWriter>, kStems.size()> writers_;
  std::vector<float> interleaved_;
};

}  // namespace veltrum
