#pragma once
// One run of the engine program: the chosen subcommand and its arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace veltrum::cli {

struct Command {
  // Split one WAV file into six stem files in `out`.
  struct Separate {
    std::string input;
    std::string out;
    std::optional<std::string> model;  // none: every stem is a copy of the input
  };
  // Print the tempo, key, loudness and peak of one WAV file.
  struct Analyze {
    std::string input;
  };
  // Run the local HTTP job server.
  struct Serve {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    std::optional<std::string> model;
  };

  std::variant<Separate, Analyze, Serve> action;
};

}  // namespace veltrum::cli
