#pragma once
// The engine program's command line: "separate", "analyze" and "serve", with
// help and version handled by the parser itself.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Command.h"
#include "Version.h"

namespace veltrum::cli {

// How the process ends without running a subcommand (help, version, usage
// errors): what goes to each stream and the exit status.
struct CliExit {
  int status = 0;
  std::string out;
  std::string err;
};

class Cli {
 public:
  Cli();
  Cli(const Cli&) = delete;
  Cli& operator=(const Cli&) = delete;

  // Parses the process arguments (argv[0] is the program).
  std::variant<Command, CliExit> parse(int argc, const char* const* argv);

 private:
  void add_separate();
  void add_analyze();
  void add_serve();
  void add_help();
  std::variant<Command, CliExit> command();
  CliExit help_for(const std::vector<std::string>& names);
  CliExit usage_error(const std::string& message, const CLI::App& concerned) const;
  std::optional<std::string> top_level_mistake(int argc, const char* const* argv) const;

  CLI::App app_;
  CLI::App* separate_ = nullptr;
  CLI::App* analyze_ = nullptr;
  CLI::App* serve_ = nullptr;
  CLI::App* help_ = nullptr;

  CLI::Option* out_option_ = nullptr;
  CLI::Option* separate_model_option_ = nullptr;
  CLI::Option* serve_model_option_ = nullptr;

  std::string input_;
  std::string out_;
  std::string model_;
  std::string host_ = "127.0.0.1";
  std::string port_ = "0";
  std::vector<std::string> help_names_;
};

}  // namespace veltrum::cli
