// The uninstall command.
#include "Uninstaller.h"

#include "AppSettings.h"
#include "DriverManager.h"
#include "LaunchAtLogin.h"
#include "hal/AudioSystem.h"

namespace pelorin::shell {

// Asks for confirmation, then removes the driver, the settings, the launch at login and the output
// ring file, and finally offers to trash the application before ending it. A driver that cannot be
// removed is reported but does not stop the later steps. The outcome of that step is carried along
// to choose the wording of the last offer.
void Uninstaller::confirmUninstall() {
  appkit::Alert confirm;
  confirm.style = appkit::Alert::Style::critical;
  confirm.message = QStringLiteral("Desinstalar Pelorin");
  confirm.informativeText = QStringLiteral(
      "Se eliminará el driver de audio y las preferencias de la aplicación. Esta acción no se puede deshacer.");
  confirm.buttons = {QStringLiteral("Desinstalar"), QStringLiteral("Cancelar")};
  // Any result but 0 leaves before anything is touched. The result is matched against the order of
  // the buttons above, so reordering them would change what confirms.
  if (services_.alerts.runModal(confirm) != 0) return;

  QString failure;
  const bool driverRemoved = removeDriver(failure);
  if (!driverRemoved) {
    // Said as it is: the driver is still installed.
    appkit::Alert alert;
    alert.style = appkit::Alert::Style::warning;
    alert.message = QStringLiteral("No se pudo eliminar el driver");
    alert.informativeText = failure;
    services_.alerts.runModal(alert);
  }
  services_.settings.resetAll();
  services_.launchAtLogin.setEnabled(false);
  removeSharedMemoryFile();
  offerMoveToTrash(driverRemoved);
}

bool Uninstaller::removeDriver(QString& failure) {
  std::error_code ec;
  const auto& path = services_.driver.driverInstallPath();
  // A driver that is not there counts as removed, with no privileged command and no audio server
  // restart.
  if (!std::filesystem::exists(path, ec)) return true;
  const auto ran = services_.driver.shell().run("rm -rf " + privileged::shellQuote(path.string()));
  if (!ran) {
    // Set only when returning false; the caller shows it as the alert's text.
    failure = QString::fromStdString(ran.error());
    return false;
  }
  services_.driver.audioSystem().restartAudioServer();
  return true;
}

void Uninstaller::removeSharedMemoryFile() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, so a problem here cannot keep the
  // final offer from appearing.
  std::filesystem::remove(services_.outputRingFile, ignored);
}

void Uninstaller::offerMoveToTrash(bool driverRemoved) {
  appkit::Alert offer;
  offer.style = appkit::Alert::Style::informational;
  offer.message = QStringLiteral("Mover la aplicación a la papelera");
  offer.informativeText =
      driverRemoved
          ? QStringLiteral("El driver y las preferencias se eliminaron correctamente. ¿Deseas mover Pelorin a la papelera?")
          : QStringLiteral("Las preferencias se eliminaron correctamente. ¿Deseas mover Pelorin a la papelera?");
  offer.buttons = {QStringLiteral("Mover a la papelera"), QStringLiteral("No, mantener la app")};
  // The move is attempted only after the first button is chosen. A missing moveToTrash callback
  // counts as a failed move and leads to the manual instructions.
  if (services_.alerts.runModal(offer) == 0 && !(services_.moveToTrash && services_.moveToTrash())) {
    appkit::Alert failed;
    failed.style = appkit::Alert::Style::warning;
    failed.message = QStringLiteral("No se pudo mover a la papelera");
    failed.informativeText = QStringLiteral("Puedes eliminar la aplicación manualmente desde la carpeta Aplicaciones.");
    failed.buttons = {QStringLiteral("Aceptar")};
    services_.alerts.runModal(failed);
  }
  // Runs whether the offer was declined, succeeded or failed, since the settings have already been
  // reset by then.
  if (services_.terminate) services_.terminate();
}

}  // namespace pelorin::shell
