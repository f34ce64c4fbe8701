// What the export area says when an export fails: the cause first, in the
// program's language, then what could not be done to which file.
#include <gtest/gtest.h>

#include <cerrno>

#include "ExportFailure.h"

using namespace pelorin::editor;

// The first test runs a table of failed stages and error numbers through exportFailureText and
// compares the whole Spanish sentence. The second covers errorNumberOf, which turns a library's
// return code into such an error number, or into 0 when the system gave no cause.
TEST(ExportFailure, TheCauseComesFirstAndTheChosenFileIsNamed) {
  // The stage decides how a number reads: ENOENT is a missing folder when creating and a missing
  // file when reading a clip. With 0, or a number without a wording such as EXDEV here, the
  // sentence has no cause.
  struct Case {
    ExportStage stage;
    int errorNumber;
    const char* text;
  } cases[] = {
      {ExportStage::createFile, EACCES, "Sin permiso para escribir en esa carpeta: no se pudo crear «Viaje.mp4»"},
      {ExportStage::createFile, ENOENT, "La carpeta ya no existe: no se pudo crear «Viaje.mp4»"},
      {ExportStage::createFile, EROFS, "El disco es de solo lectura: no se pudo crear «Viaje.mp4»"},
      {ExportStage::write, ENOSPC, "No queda espacio en el disco: no se pudo escribir «Viaje.mp4»"},
      {ExportStage::write, EDQUOT, "No queda espacio en el disco: no se pudo escribir «Viaje.mp4»"},
      {ExportStage::write, 0, "No se pudo escribir «Viaje.mp4»"},
      {ExportStage::save, EXDEV, "No se pudo guardar «Viaje.mp4»"},
      {ExportStage::encode, 0, "No se pudo codificar «Viaje.mp4»"},
      {ExportStage::readClip, ENOENT, "El archivo ya no existe: no se pudo leer el clip «toma 1.mov»"},
      {ExportStage::readClip, EACCES, "Sin permiso para leer el archivo: no se pudo leer el clip «toma 1.mov»"},
      {ExportStage::readClip, 0, "No se pudo leer el clip «toma 1.mov»"},
  };
  for (const Case& c : cases) {
    // The library's text and the clip's name always go in, yet the former appears in no expected
    // sentence and the latter only for readClip.
    const ExportStageError error(c.stage, c.errorNumber, "library text", QStringLiteral("toma 1.mov"));
    EXPECT_EQ(exportFailureText(error, QStringLiteral("Viaje.mp4")).toStdString(), c.text);
  }
}

TEST(ExportFailure, SystemErrorsAreToldApartFromTheLibrarysOwn) {
  // System errors arrive negated, so the sign is turned back.
  EXPECT_EQ(errorNumberOf(-ENOSPC), ENOSPC);
  EXPECT_EQ(errorNumberOf(-EACCES), EACCES);
  EXPECT_EQ(errorNumberOf(0), 0);
  EXPECT_EQ(errorNumberOf(-0x20464F45), 0);  // a tag, like "end of file"
}
