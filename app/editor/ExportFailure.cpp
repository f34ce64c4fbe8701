/*
 * Turns a failed stage and a system error number into one sentence for the user. errorNumberOf
 * reduces an FFmpeg code to an errno or 0, cause and action each word their half, and
 * exportFailureText joins them.
 */
#include "ExportFailure.h"

#include <cerrno>

namespace pelorin::editor {

ExportStageError::ExportStageError(ExportStage stage, int errorNumber, const std::string& detail, QString subject)
    : std::runtime_error(detail), stage_(stage), errorNumber_(errorNumber), subject_(std::move(subject)) {}

// On Linux -28 gives 28 (ENOSPC), while AVERROR_EOF, far below -4096, gives 0, as do zero and
// positive codes.
int errorNumberOf(int ffmpegCode) {
  // FFmpeg carries system errors as their negated number; its own errors are
  // large negative tags.
  return ffmpegCode < 0 && ffmpegCode > -4096 ? -ffmpegCode : 0;
}

namespace {

// While reading, the path at fault is the clip itself; in the other stages it is the destination
// folder, hence the two wordings. An empty result, as for 0, means no known cause.
QString cause(int errorNumber, ExportStage stage) {
  const bool reading = stage == ExportStage::readClip;
  switch (errorNumber) {
    case EACCES:
    case EPERM:
      return reading ? QStringLiteral("Sin permiso para leer el archivo")
                     : QStringLiteral("Sin permiso para escribir en esa carpeta");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("No queda espacio en el disco");
    case ENOENT:
    case ENOTDIR:
      return reading ? QStringLiteral("El archivo ya no existe") : QStringLiteral("La carpeta ya no existe");
    case EROFS: return QStringLiteral("El disco es de solo lectura");
    case ENAMETOOLONG: return QStringLiteral("El nombre del archivo es demasiado largo");
    case EISDIR: return QStringLiteral("Ya hay una carpeta con ese nombre");
    case EIO: return QStringLiteral("Error del disco");
    case EMFILE:
    case ENFILE:
    case ENOMEM: return QStringLiteral("No quedan recursos del sistema");
    default: return {};
  }
}

// Starts in lower case because it normally follows the cause and a colon.
QString action(const ExportStageError& error, const QString& chosenName) {
  const QString quoted = QStringLiteral("«%1»");
  switch (error.stage()) {
    case ExportStage::createFile: return QStringLiteral("no se pudo crear ") + quoted.arg(chosenName);
    case ExportStage::readClip: return QStringLiteral("no se pudo leer el clip ") + quoted.arg(error.subject());
    case ExportStage::encode: return QStringLiteral("no se pudo codificar ") + quoted.arg(chosenName);
    case ExportStage::write: return QStringLiteral("no se pudo escribir ") + quoted.arg(chosenName);
    case ExportStage::save: return QStringLiteral("no se pudo guardar ") + quoted.arg(chosenName);
  }
  return {};
}

}  // namespace

QString exportFailureText(const ExportStageError& error, const QString& chosenName) {
  const QString what = action(error, chosenName);
  const QString why = cause(error.errorNumber(), error.stage());
  // ENOSPC while writing a.mp4 reads "No queda espacio en el disco: no se pudo escribir «a.mp4»";
  // with no cause the action stands alone, so its first letter is raised.
  if (!why.isEmpty()) return why + QStringLiteral(": ") + what;
  return what.left(1).toUpper() + what.mid(1);
}

}  // namespace pelorin::editor
