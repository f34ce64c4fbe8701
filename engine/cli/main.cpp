// The engine program "veltrum": parse the command line, run one subcommand,
// turn its result into the exit status (0 success, 1 failed run, 2 usage).
#include <cstdio>
#include <variant>

#include "Cli.h"
#include "Commands.h"
#include "onnxruntime/Runtime.h"

namespace {

void write_to(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

int main(int argc, char** argv) {
  // Only the stem files it is asked for: nothing of the runtime's own in
  // the temporary folder, and nothing sent anywhere.
  pelorin::ort::Runtime::keepTelemetryOff();
  veltrum::cli::Cli cli;
  const auto parsed = cli.parse(argc, argv);
  if (const auto* exit = std::get_if<veltrum::cli::CliExit>(&parsed)) {
    write_to(stdout, exit->out);
    write_to(stderr, exit->err);
    return exit->status;
  }
  const auto result = veltrum::cli::run(std::get<veltrum::cli::Command>(parsed));
  if (!result) {
    write_to(stderr, result.error().report());
    return 1;
  }
  return 0;
}
