/*
 * Builds the application list afresh on each call from the small text files the process table
 * keeps for every process. runningApplications() collects the numeric directory names, sorts them
 * and hands each to application(), which reads the name and state and looks the name up among the
 * known applications. A process that ends between the listing and the read yields nothing and is
 * left out. A last pass reduces the processes of one known application to a single entry.
 */
#include "ProcessWorkspace.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "KnownApplications.h"

namespace pelorin::workspace {
namespace {

// The whole name must be a positive decimal number that fits pid_t: "123" passes, while "self",
// "12a" and "0" are refused.
std::optional<pid_t> parsePid(std::string_view name) {
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

std::string readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  // Files in /proc report a size of zero, so one fixed block is read and then cut to the bytes
  // received.
  text.resize(4096);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The process state letter follows the last ')' of /proc/<pid>/stat, since
// the command name in parentheses may itself hold ')' or spaces.
bool isZombie(const std::string& stat) {
  const auto close = stat.rfind(')');
  // One space separates the parenthesis from the letter: "7 (a) b) Z 1" gives Z. Text that is too
  // short counts as not a zombie.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::string programName(const std::string& cmdline) {
  // Arguments are separated by NUL bytes; without one, the whole text is taken.
  const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  const auto slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

}  // namespace

ProcessWorkspace::ProcessWorkspace(std::string procRoot) : root_(std::move(procRoot)) {}

std::optional<RunningApplication> ProcessWorkspace::application(pid_t pid) const {
  const std::string dir = root_ + "/" + std::to_string(pid);
  std::string comm = readSmallFile(dir + "/comm");
  if (comm.empty()) return std::nullopt;  // gone, or no process
  if (comm.back() == '\n') comm.pop_back();

  RunningApplication app;
  app.processIdentifier = pid;
  app.isTerminated = isZombie(readSmallFile(dir + "/stat"));
  auto known = knownApplication(comm);
  // The command line is read only when comm is unknown, for instance because it was cut short or
  // changed by the process.
  if (!known) known = knownApplication(programName(readSmallFile(dir + "/cmdline")));
  if (known) {
    app.bundleIdentifier = std::string(known->bundleIdentifier);
    app.localizedName = std::string(known->localizedName);
    app.iconName = std::string(known->iconName);
  }
  return app;
}

std::vector<RunningApplication> ProcessWorkspace::runningApplications() const {
  std::vector<pid_t> pids;
  std::error_code ec;
  // With the error code, a root that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(root_, ec))
    if (auto pid = parsePid(entry.path().filename().string())) pids.push_back(*pid);
  std::sort(pids.begin(), pids.end());
  std::vector<RunningApplication> all;
  for (pid_t pid : pids)
    if (auto app = application(pid)) all.push_back(std::move(*app));

  // Browsers and chat programs run many processes of one name: the
  // application is its first live process (a terminated one only when no
  // live process is left).
  std::vector<RunningApplication> apps;
  // For one application with process 10 a zombie and 11 and 12 live, 10 is skipped through
  // claimed, 11 is listed and 12 is dropped through listed.
  std::set<std::string> claimed;
  for (const auto& app : all)
    if (app.bundleIdentifier && !app.isTerminated) claimed.insert(*app.bundleIdentifier);
  std::set<std::string> listed;
  for (auto& app : all) {
    if (app.bundleIdentifier) {
      if (app.isTerminated && claimed.contains(*app.bundleIdentifier)) continue;
      if (!listed.insert(*app.bundleIdentifier).second) continue;
    }
    apps.push_back(std::move(app));
  }
  return apps;
}

}  // namespace pelorin::workspace
