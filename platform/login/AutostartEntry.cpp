// XDG autostart entries for the login item.
#include "AutostartEntry.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "core/StoreFile.h"

namespace pelorin::login {

namespace fs = std::filesystem;

AutostartEntry::AutostartEntry(fs::path folder, fs::path program, std::string name)
    : folder_(std::move(folder)), program_(std::move(program)), name_(std::move(name)) {}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. With no usable variable the result
// is an empty path.
fs::path AutostartEntry::defaultFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return fs::path(config) / "autostart";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config" / "autostart";
  return {};
}

// An empty path on failure, which registerItem() then refuses.
fs::path AutostartEntry::currentProgram() {
  std::error_code ec;
  const auto path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : path;
}

fs::path AutostartEntry::entryFile() const { return folder_ / (name_ + ".desktop"); }

Status AutostartEntry::status() const {
  const auto text = files::readStoreFile(entryFile(), kMaxEntryBytes);
  if (!text) return Status::notRegistered;
  bool inMainGroup = false;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      // Only keys of the main group count, so a Hidden=true under an action's group does not
      // switch the entry off.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return Status::notRegistered;
  }
  return Status::enabled;
}

// A valid path gives at least the two quotes, so an empty result can only mean refusal.
std::string AutostartEntry::execValue(const fs::path& program) {
  const std::string raw = program.string();
  if (raw.empty() || raw.find_first_of("\n\r") != std::string::npos) return {};
  // Inside a quoted argument ", `, $ and \ take a backslash; the string
  // value then escapes each backslash once more, and % is doubled for the
  // field codes.
  std::string quoted = "\"";
  for (const char c : raw) {
    // In the file, $ becomes \\$ and a single backslash becomes four. Reading the string value
    // halves the backslashes, and unquoting the argument removes the rest. A path /opt/50%$x is
    // written as "/opt/50%%\\$x" with its quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '%') quoted += '%';
    quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  quoted += '"';
  return quoted;
}

// Writes the whole entry anew, so registering also turns on an entry that was hidden or switched
// off. A relative program path is refused because it would depend on the login session's working
// folder.
std::expected<void, std::string> AutostartEntry::registerItem() {
  const std::string exec = execValue(program_);
  if (exec.empty() || !program_.is_absolute()) return std::unexpected("the program's path cannot be written into an entry");
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return std::unexpected("cannot create " + folder_.string() + ": " + ec.message());

  std::ostringstream body;
  body << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=Pelorin\n"
       << "Exec=" << exec << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  return files::writeStoreFile(entryFile(), body.str());
}

std::expected<void, std::string> AutostartEntry::unregisterItem() {
  std::error_code ec;
  // Removes a link itself, not the file it names. A missing entry is no error.
  fs::remove(entryFile(), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return std::unexpected("cannot remove " + entryFile().string() + ": " + ec.message());
  }
  return {};
}

}  // namespace pelorin::login
