#pragma once
// Why an export failed, told the way the export area shows it: the cause
// first, then what could not be done to which file, in the program's
// language, naming the file the user chose (never the hidden file the export
// writes first). The media layer's own text goes to the log instead.
#include <QString>
#include <stdexcept>
#include <string>

namespace pelorin::editor {

// What the export was doing when it failed.
enum class ExportStage {
  createFile,  // making the new movie file
  readClip,    // opening one of the clips
  encode,      // starting the encoders
  write,       // writing or finishing the movie
  save,        // putting the finished movie in place
};

// Thrown inside the export with what went wrong; `errorNumber` is the
// system's error number (errno) when one is known, else 0; `subject` names
// the clip for `readClip`.
class ExportStageError : public std::runtime_error {
 public:
  ExportStageError(ExportStage stage, int errorNumber, const std::string& detail, QString subject = {});
  ExportStage stage() const { return stage_; }
  int errorNumber() const { return errorNumber_; }
  const QString& subject() const { return subject_; }

 private:
  ExportStage stage_;
  int errorNumber_;
  QString subject_;
};

// A failed export as the user reads it.
class ExportFailure : public std::runtime_error {
 public:
  explicit ExportFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The system's error number behind an FFmpeg error code, 0 when it has none.
int errorNumberOf(int ffmpegCode);

// The text shown for `error` when exporting to the file named `chosenName`.
QString exportFailureText(const ExportStageError& error, const QString& chosenName);

}  // namespace pelorin::editor
