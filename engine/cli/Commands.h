#pragma once
// What the subcommands do once the command line is read.
#include "Command.h"
#include "Error.h"

namespace veltrum::cli {

// Loads the song, separates it (passthrough without a model), creates the
// output folder and writes one "{stem}.wav" per stem, reporting each step on
// standard error.
Result<void> run_separate(const Command::Separate& args);

// Prints the song's tempo, key, loudness and peak on standard output.
Result<void> run_analyze(const Command::Analyze& args);

// Runs the subcommand.
Result<void> run(const Command& command);

}  // namespace veltrum::cli
