#pragma once
// Help pages of the engine program: the about text, a usage line, then the
// arguments, the subcommands and the options, each with its help text and
// default.
#include <CLI/CLI.hpp>
#include <string>

namespace veltrum::cli {

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

  // "veltrum separate [OPTIONS] <INPUT>": the full command path, then what it takes.
  static std::string usage_line(const CLI::App& app);
};

}  // namespace veltrum::cli
