#pragma once
// Inside tests/support/with-pipewire: what a test does to the private
// PipeWire server with the server's own tools, as a user or an application
// would: look at its objects (pw-dump), play a file to a node (pw-play),
// listen at a node or at a sink's monitor (pw-record), set its metadata,
// add and remove nodes, restart it. Every command is bounded in time.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::testing {

using Json = nlohmann::json;

// The command's standard output (run through sh, bounded to 20 s).
inline std::string runTool(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(("timeout 20 " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

inline bool waitUntil(const std::function<bool()>& done, double seconds = 10.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline Json serverObjects() {
  auto json = Json::parse(runTool("pw-dump"), nullptr, false);
  return json.is_array() ? json : Json::array();
}

// The info of the node named `name` (null when there is none).
inline Json nodeInfo(const std::string& name) {
  for (const auto& object : serverObjects()) {
    if (!object.is_object() || object.value("type", "") != "PipeWire:Interface:Node") continue;
    const Json info = object.value("info", Json());
    if (!info.is_object()) continue;
    const Json props = info.value("props", Json());
    if (props.is_object() && props.value("node.name", "") == name) return info;
  }
  return nullptr;
}

inline Json nodeProps(const std::string& name) {
  const Json info = nodeInfo(name);
  return info.is_object() ? info.value("props", Json()) : Json();
}

inline std::string nodeId(const std::string& name) {
  const Json props = nodeProps(name);
  return props.is_object() ? props.value("object.id", Json(0)).dump() : std::string("0");
}

inline Json nodeParams(const std::string& name, const char* param) {
  const Json info = nodeInfo(name);
  if (!info.is_object() || !info.contains("params") || !info["params"].is_object()) return nullptr;
  return info["params"].value(param, Json());
}

// The linear volume of each channel of the node (from its Props).
inline std::vector<float> channelVolumes(const std::string& name) {
  const Json props = nodeParams(name, "Props");
  if (!props.is_array() || props.empty() || !props[0].contains("channelVolumes")) return {};
  return props[0]["channelVolumes"].get<std::vector<float>>();
}

inline std::string defaultMetadata(const std::string& key) {
  const std::string out = runTool("pw-metadata -n default 0 " + key);
  const auto at = out.find("value:'");
  if (at == std::string::npos) return {};
  const auto end = out.find('\'', at + 7);
  const auto json = Json::parse(out.substr(at + 7, end - at - 7), nullptr, false);
  return json.is_object() ? json.value("name", "") : std::string();
}

// A program running in the background, ended (SIGINT, then SIGKILL) when
// this goes.
class Background {
 public:
  explicit Background(std::vector<std::string> argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Background() { stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    return ::waitpid(pid_, &status_, WNOHANG) == 0;
  }
  // SIGINT (a recorder then finishes its file), at most 5 s, then SIGKILL.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, &status_, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// An application playing `file` (to `target`, or where the server sends it).
inline std::unique_ptr<Background> playFile(const std::filesystem::path& file, const std::string& target = {},
                                            const std::string& tool = "pw-play") {
  std::vector<std::string> argv{tool};
  if (!target.empty()) argv.push_back(tool == "paplay" ? "--device=" + target : "--target=" + target);
  argv.push_back(file.string());
  return std::make_unique<Background>(argv);
}

// What a node plays (a sink: its monitor; a source: what it captures), as
// 48 kHz stereo float frames, over about `seconds`.
inline std::vector<float> listen(const std::string& target, double seconds, const std::filesystem::path& scratch,
                                 bool sink = true) {
  const auto file = scratch / ("listen-" + std::to_string(::getpid()) + "-" + target + ".wav");
  {
    Background recorder({"pw-record", "--target=" + target, "-P",
                         sink ? "{ stream.capture.sink = true }" : "{ node.dont-reconnect = true }", "--rate=48000",
                         "--channels=2", "--format=f32", file.string()});
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  std::vector<float> samples;
  SF_INFO info{};
  if (SNDFILE* wav = sf_open(file.c_str(), SFM_READ, &info)) {
    samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(wav, samples.data(), info.frames);
    sf_close(wav);
    if (info.channels == 1) {
      std::vector<float> stereo;
      for (float s : samples) stereo.insert(stereo.end(), {s, s});
      samples.swap(stereo);
    }
  }
  std::filesystem::remove(file);
  return samples;
}

// Kills the private server hard and starts it again.
inline bool restartServer() {
  const char* here = std::getenv("PELORIN_TEST_PIPEWIRE_SUPPORT");
  const std::string script = here ? std::string(here) + "/restart-server" : "restart-server";
  return std::system(("timeout 60 " + script).c_str()) == 0;
}

}  // namespace pelorin::testing
