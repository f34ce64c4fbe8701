#pragma once
// The desktop's sound settings, for the onboarding's "Abrir Preferencias de
// sonido": the settings program of the desktop in use (GNOME's sound panel,
// KDE's audio module, MATE's or Cinnamon's), else a mixer that any desktop
// can run, whichever is installed first.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pelorin::shell {

struct SoundSettingsProgram {
  QString program;
  QStringList arguments;
  bool operator==(const SoundSettingsProgram&) const = default;
};

class SoundSettings {
 public:
  // The programs to try, in order, on the desktop named `desktop` (the
  // colon-separated names of XDG_CURRENT_DESKTOP).
  static std::vector<SoundSettingsProgram> candidates(const QString& desktop);
  // Starts the first candidate found on PATH, detached; the one started, or
  // none when no candidate is installed or none would start.
  static std::optional<SoundSettingsProgram> open(const QString& desktop);
  // open() for the desktop in use.
  static std::optional<SoundSettingsProgram> open();
};

}  // namespace pelorin::shell
