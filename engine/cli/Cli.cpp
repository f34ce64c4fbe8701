/*
 * Turns the process arguments into either a command to run or a finished exit with its status and
 * texts. The constructor registers the subcommands and binds their options to members; parse()
 * lets CLI11 fill those members, and command() then reads them. Mistakes in the arguments end in
 * usage_error(), whether CLI11 finds them or the code here does. Nothing is printed here: the
 * caller receives the text meant for each stream.
 */
#include "Cli.h"

#include <memory>

#include "HelpFormatter.h"
#include "Utf8.h"

namespace veltrum::cli {
namespace {

// A decimal number from 0 to 65535, digits only.
std::string check_port(const std::string& text) {
  const std::string refusal = "'" + text + "' is not a port number (a decimal number from 0 to 65535)";
  // At most five digits keeps std::stoul below from overflowing. Leading zeros pass, so 00080 is
  // port 80, while 65536 fails the last test.
  if (text.empty() || text.size() > 5) return refusal;
  // std::stoul alone would accept a sign, leading blanks or trailing letters.
  for (const char c : text)
    if (c < '0' || c > '9') return refusal;
  return std::stoul(text) <= 65535 ? "" : refusal;
}

// CLI11 takes an empty string as acceptance and any other text as the error to report.
std::string check_utf8(const std::string& text) { return is_valid_utf8(text) ? "" : "the value is not valid UTF-8"; }

// Tells an option left out from one given with an empty value, which the bound string alone cannot
// show.
std::optional<std::string> given(const CLI::Option* option, const std::string& value) {
  return option->count() > 0 ? std::optional(value) : std::nullopt;
}

}  // namespace

Cli::Cli() : app_("Local stem-separation engine", "veltrum") {
  app_.formatter(std::make_shared<HelpFormatter>());
  app_.set_help_flag("-h,--help", "Print help");
  app_.set_version_flag("-V,--version", std::string("veltrum ") + kVersion, "Print version");
  // Exactly one subcommand per run, which is why input_ and model_ can each be bound in two of
  // them.
  app_.require_subcommand(1);
  add_separate();
  add_analyze();
  add_serve();
  add_help();
}

void Cli::add_separate() {
  separate_ = app_.add_subcommand("separate", "Separate an audio file into its stems");
  separate_->add_option("input", input_, "Input audio file (WAV for now)")->required()->type_name("INPUT");
  // Not marked as required, so CLI11 accepts its absence and command() has to refuse it.
  out_option_ = separate_->add_option("-o,--out", out_, "Output directory for the stem WAVs")->type_name("OUT");
  separate_model_option_ =
      separate_
          ->add_option("-m,--model", model_,
                       "Path to the htdemucs ONNX model. If omitted, a passthrough placeholder is used "
                       "(copies the input into every stem)")
          ->type_name("MODEL");
}

void Cli::add_analyze() {
  analyze_ = app_.add_subcommand("analyze", "Analyse an audio file (BPM, key, LUFS, peak)");
  analyze_->add_option("input", input_, "Input audio file (WAV)")->required()->type_name("INPUT");
}

void Cli::add_serve() {
  serve_ = app_.add_subcommand("serve", "Run the local HTTP API (sidecar) the desktop apps talk to");
  serve_->add_option("--host", host_, "Host to bind")
      ->type_name("HOST")
      ->default_str("127.0.0.1")
      ->check(CLI::Validator(check_utf8, "", "UTF-8"));
  // default_str() sets only the text shown in the help; the value used when the option is left out
  // is the initialiser of port_. The two must be changed together, as for host_.
  serve_->add_option("--port", port_,
                     "Port to bind (0 = ephemeral; the chosen port is printed as `VELTRUM_LISTENING <addr>`)")
      ->type_name("PORT")
      ->default_str("0")
      ->check(CLI::Validator(check_port, "", "PORT"));
  serve_model_option_ =
      serve_->add_option("-m,--model", model_, "Path to the htdemucs ONNX model loaded once at startup")
          ->type_name("MODEL");
}

void Cli::add_help() {
  help_ = app_.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  help_->add_option("command", help_names_)->type_name("COMMAND");
}

std::variant<Command, CliExit> Cli::parse(int argc, const char* const* argv) {
  // Without arguments the help goes to the error stream with status 2, unlike a requested help,
  // which goes to the output with status 0.
  if (argc <= 1) return CliExit{2, "", app_.help()};
  try {
    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must stand before the general one.
    app_.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return CliExit{0, app_.help(), ""};
  } catch (const CLI::CallForVersion&) {
    return CliExit{0, std::string("veltrum ") + kVersion + "\n", ""};
  } catch (const CLI::ParseError& e) {
    // The deepest subcommand reached is the one the mistake concerns.
    const auto reached = app_.get_subcommands();
    // No subcommand was reached, so the usage shown is that of the whole program.
    if (reached.empty()) return usage_error(top_level_mistake(argc, argv).value_or(e.what()), app_);
    return usage_error(e.what(), *reached.back());
  }
  return command();
}

// Without a subcommand the parser only says that one is required; the user
// wants to hear which word it did not know.
std::optional<std::string> Cli::top_level_mistake(int argc, const char* const* argv) const {
  // Only the first word that is not a help or version flag decides: "veltrum foo --bar" complains
  // about foo.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with('-')) {
      if (word == "-h" || word == "--help" || word == "-V" || word == "--version") continue;
      return "unexpected argument '" + word + "' found";
    }
    // The word is a known subcommand, so the parser's own message is kept.
    for (const CLI::App* known : {separate_, analyze_, serve_, help_})
      if (known->check_name(word)) return std::nullopt;
    return "unrecognized subcommand '" + word + "'";
  }
  return std::nullopt;
}

std::variant<Command, CliExit> Cli::command() {
  if (separate_->parsed()) {
    // The parser lists --out among the options; the run cannot do without it.
    if (out_option_->count() == 0)
      return usage_error("the following required argument was not provided: out", app_);
    return Command{Command::Separate{input_, out_, given(separate_model_option_, model_)}};
  }
  if (analyze_->parsed()) return Command{Command::Analyze{input_}};
  if (serve_->parsed()) {
    // check_port() has vetted any given port and the default is "0", so the conversion cannot
    // throw and the value fits 16 bits.
    return Command{Command::Serve{host_, static_cast<std::uint16_t>(std::stoul(port_)),
                                  given(serve_model_option_, model_)}};
  }
  return help_for(help_names_);
}

// Walks down one subcommand level per name; with no names the target stays the whole program.
CliExit Cli::help_for(const std::vector<std::string>& names) {
  const CLI::App* target = &app_;
  for (const std::string& name : names) {
    const CLI::App* sub = nullptr;
    // The filter that accepts everything lists all registered subcommands; without it CLI11
    // returns only those parsed in this run.
    for (const CLI::App* candidate : target->get_subcommands([](const CLI::App*) { return true; }))
      if (candidate->get_name() == name) sub = candidate;
    if (sub == nullptr) return usage_error("unrecognized subcommand '" + name + "'", *help_);
    target = sub;
  }
  // The formatter is called directly because help() on the program would pass on to the parsed
  // subcommand, here "help" itself.
  return CliExit{0, app_.get_formatter()->make_help(target, "", CLI::AppFormatMode::Normal), ""};
}

CliExit Cli::usage_error(const std::string& message, const CLI::App& concerned) const {
  return CliExit{2, "",
                 "error: " + message + "\n\nUsage: " + HelpFormatter::usage_line(concerned) +
                     "\n\nFor more information, try '--help'.\n"};
}

}  // namespace veltrum::cli
