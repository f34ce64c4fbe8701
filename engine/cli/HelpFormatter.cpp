/*
 * Renders the help page of one CLI11 app as plain text. The make_help method turns subcommands,
 * positionals and options into label and text rows, and section pads each block to its own widest
 * label. The usage line comes from climbing the parent links, so it needs nothing but the app
 * itself. No state is kept between calls.
 */
#include "HelpFormatter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace veltrum::cli {
namespace {

using Row = std::pair<std::string, std::string>;

std::string option_label(const CLI::Option& option) {
  if (option.get_positional()) return "<" + option.get_type_name() + ">";
  // Four spaces stand in for a missing "-x, ", so the long names line up. A non-positional option
  // must have a long name, since front() is taken unchecked.
  std::string label = option.get_snames().empty() ? "    " : "-" + option.get_snames().front() + ", ";
  label += "--" + option.get_lnames().front();
  // An option that takes no value, such as a plain flag, has a maximum of 0 and shows no
  // placeholder.
  if (option.get_expected_max() > 0) label += " <" + option.get_type_name() + ">";
  return label;
}

std::string option_text(const CLI::Option& option) {
  std::string text = option.get_description();
  if (!option.get_default_str().empty()) text += " [default: " + option.get_default_str() + "]";
  return text;
}

// One titled block of two aligned columns; nothing when there are no rows.
std::string section(const std::string& title, const std::vector<Row>& rows) {
  if (rows.empty()) return "";
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string out = "\n" + title + ":\n";
  for (const auto& [label, text] : rows) {
    // The width is the largest label size, so the subtraction cannot wrap. With labels of 4 and 8
    // bytes, the gaps are 6 and 2 spaces and both texts start in the same column.
    out += "  " + label + std::string(width - label.size() + 2, ' ') + text + "\n";
  }
  return out;
}

std::vector<const CLI::Option*> options_of(const CLI::App& app, bool positional) {
  return app.get_options([positional](const CLI::Option* o) { return o->get_positional() == positional; });
}

std::vector<const CLI::App*> subcommands_of(const CLI::App& app) {
  // Without a filter, CLI11 returns the subcommands parsed on this run; the filter that accepts
  // everything gives the declared ones, which help needs.
  return app.get_subcommands([](const CLI::App*) { return true; });
}

}  // namespace

std::string HelpFormatter::usage_line(const CLI::App& app) {
  std::string path = app.get_name();
  for (const CLI::App* parent = app.get_parent(); parent != nullptr; parent = parent->get_parent())
    path = parent->get_name() + " " + path;
  std::string line = path;
  if (!options_of(app, false).empty()) line += " [OPTIONS]";
  for (const CLI::Option* positional : options_of(app, true)) {
    const std::string name = positional->get_type_name();
    if (positional->get_required()) {
      line += " <" + name + ">";
    } else {
      line += " [" + name + "]" + (positional->get_expected_max() > 1 ? "..." : "");
    }
  }
  if (!subcommands_of(app).empty()) line += " <COMMAND>";
  return line;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  std::string out;
  if (!app->get_description().empty()) out += app->get_description() + "\n\n";
  out += "Usage: " + usage_line(*app) + "\n";

  std::vector<Row> arguments;
  for (const CLI::Option* o : options_of(*app, true)) arguments.emplace_back(option_label(*o), option_text(*o));
  std::vector<Row> commands;
  for (const CLI::App* sub : subcommands_of(*app)) commands.emplace_back(sub->get_name(), sub->get_description());
  std::vector<Row> options;
  for (const CLI::Option* o : options_of(*app, false)) options.emplace_back(option_label(*o), option_text(*o));

  // Empty groups add nothing, heading included, so no checks are needed here.
  out += section("Commands", commands);
  out += section("Arguments", arguments);
  out += section("Options", options);
  return out;
}

}  // namespace veltrum::cli
