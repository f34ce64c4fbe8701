// Finding and starting the desktop's sound settings.
#include "SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace pelorin::shell {

namespace {

// Each entry pairs an executable's name, searched for on PATH, with the arguments it is started
// with.
const SoundSettingsProgram kGnome{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}};
const SoundSettingsProgram kKde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}};
const SoundSettingsProgram kKdeShell6{QStringLiteral("kcmshell6"), {QStringLiteral("kcm_pulseaudio")}};
const SoundSettingsProgram kKdeShell5{QStringLiteral("kcmshell5"), {QStringLiteral("kcm_pulseaudio")}};
const SoundSettingsProgram kMate{QStringLiteral("mate-volume-control"), {}};
const SoundSettingsProgram kCinnamon{QStringLiteral("cinnamon-settings"), {QStringLiteral("sound")}};
const SoundSettingsProgram kMixer{QStringLiteral("pavucontrol"), {}};
const SoundSettingsProgram kQtMixer{QStringLiteral("pavucontrol-qt"), {}};

}  // namespace

std::vector<SoundSettingsProgram> SoundSettings::candidates(const QString& desktop) {
  std::vector<SoundSettingsProgram> order;
  // Keeps the first position of a program, so the general list at the end cannot add one again
  // that the desktop's own names have already put in front.
  auto add = [&order](const SoundSettingsProgram& program) {
    if (std::find(order.begin(), order.end(), program) == order.end()) order.push_back(program);
  };
  // Upper-casing makes the names case-insensitive. For "ubuntu:GNOME" the first name adds nothing
  // and the second adds kGnome, so the order is kGnome, kMixer, kQtMixer, kKde and so on, eight
  // programs in all.
  for (const QString& name : desktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (name == "GNOME" || name == "UNITY" || name == "BUDGIE" || name == "POP") add(kGnome);
    if (name == "KDE") {
      add(kKde);
      add(kKdeShell6);
      add(kKdeShell5);
    }
    if (name == "MATE") add(kMate);
    if (name == "X-CINNAMON" || name == "CINNAMON") add(kCinnamon);
    if (name == "LXQT") add(kQtMixer);
  }
  // Whatever the desktop: a mixer first, then any settings program there is.
  for (const auto& program : {kMixer, kQtMixer, kGnome, kKde, kKdeShell6, kKdeShell5, kMate, kCinnamon}) add(program);
  return order;
}

std::optional<SoundSettingsProgram> SoundSettings::open(const QString& desktop) {
  for (const SoundSettingsProgram& candidate : candidates(desktop)) {
    const QString path = QStandardPaths::findExecutable(candidate.program);
    if (path.isEmpty()) continue;
    // A program that is found but does not start is passed over like a missing one. Success means
    // only that it was started, not that its window appeared.
    if (QProcess::startDetached(path, candidate.arguments)) return candidate;
  }
  return std::nullopt;
}

std::optional<SoundSettingsProgram> SoundSettings::open() {
  // An unset variable reads as an empty string, which leaves just the general list.
  return open(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

}  // namespace pelorin::shell
