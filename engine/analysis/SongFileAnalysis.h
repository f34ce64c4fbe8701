#pragma once
// A WAV file's key, tempo, loudness and peak, measured while the file is
// read: the measurements start with the first samples instead of after the
// last, and the song is never held whole. The results are those of analyze()
// on the loaded song, to the last bit.
#include <filesystem>

#include "AnalysisResult.h"
#include "Error.h"

namespace veltrum {

// Errors: those of AudioBuffer::load_wav for the same file.
Result<AnalysisResult> analyze_file(const std::filesystem::path& path);

}  // namespace veltrum
