#pragma once
// The real `pelorin` on the test's desktop (an X server or a Wayland
// compositor), started as a user starts it, on a simulated machine in a
// scratch folder: the built driver installed, speakers that play nowhere,
// and an application playing the WAV file the test puts at playing(). No tray answers, so the floating
// window is shown at start. What the program prints is kept for the test.
#include <signal.h>

#include <QCoreApplication>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "UserMachine.h"
#include "WaitFor.h"
#include "support/ScratchFolder.h"

namespace pelorin::testing {

class ProgramOnDesktop {
 public:
  ProgramOnDesktop() {
    installUserMachine(scratch.path(), R"({
  "devices": [
    {"name": "Built-in Speakers", "uid": "BuiltInSpeakers", "output": 2, "transport": "bltn",
     "sampleRate": 48000, "bufferFrameSize": 512, "sink": {"type": "null"}}
  ],
  "defaultOutput": "BuiltInSpeakers",
  "applications": [{"play": "wav", "path": ")" + playing().string() + R"("}]
})");
    std::ofstream(scratch / "config" / "Pelorin" / "com.brennick.pelorin.json") << R"({"onboardingCompleted": true})";
  }
  ~ProgramOnDesktop() {
    if (program_.state() == QProcess::NotRunning) return;
    program_.kill();
    program_.waitForFinished(10000);
  }

  std::filesystem::path home() const { return scratch / "home"; }
  std::filesystem::path playing() const { return scratch / "playing.wav"; }

  void start() {
    QProcessEnvironment env;
    for (const char* name : {"PATH", "LANG", "DISPLAY", "WAYLAND_DISPLAY"})
      if (qEnvironmentVariableIsSet(name)) env.insert(name, qEnvironmentVariable(name));
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("HOME", QString::fromStdString((scratch / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((scratch / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((scratch / "data").string()));
    env.insert("PELORIN_RING_DIR", QString::fromStdString((scratch / "rings").string()));
    env.insert("PELORIN_AUDIO_CONFIG", QString::fromStdString((scratch / "machine.json").string()));
    env.insert("LV2_PATH", QString::fromStdString((scratch / "no-plugins").string()));
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.insert("XDG_RUNTIME_DIR", QString::fromStdString((scratch / "run").string()));
      env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelorin-no-bus");
    } else {
      // The desktop's runtime folder holds the compositor's socket; its bus
      // the ScreenCast portal.
      env.insert("QT_QPA_PLATFORM", "wayland");
      env.insert("XDG_SESSION_TYPE", "wayland");
      env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
      env.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    }
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.start(QStringLiteral(PELORIN_PROGRAM), {});
    program_.waitForStarted(10000);
  }

  // Everything the program has printed so far.
  const std::string& output() {
    output_ += program_.readAll().toStdString();
    return output_;
  }
  bool said(const std::string& line) { return output().find(line) != std::string::npos; }
  // Waits (at most `ms`) until the program prints `line`; false if it ends first.
  bool waitForLine(const std::string& line, int ms = 60000) {
    return waitFor([&] { return said(line) || program_.state() == QProcess::NotRunning; }, ms) && said(line);
  }
  // SIGINT, then the exit status (-1: still running after 30 s, or killed).
  int interrupt() {
    ::kill(static_cast<pid_t>(program_.processId()), SIGINT);
    if (!program_.waitForFinished(30000)) return -1;
    return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
  }

  ScratchFolder scratch;

 private:
  QProcess program_;
  std::string output_;
};

}  // namespace pelorin::testing
