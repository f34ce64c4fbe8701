#pragma once
// How the Stem Studio asks the user for files: the song to import and the
// destination of a saved stem or mix. The program uses Qt's own file
// dialogs; tests script the answers.
#include <QString>
#include <filesystem>
#include <optional>

namespace pelorin::ui::stems {

class StemStudioDialogs {
 public:
  virtual ~StemStudioDialogs() = default;
  // One audio file, or none when the user cancels.
  virtual std::optional<std::filesystem::path> chooseSong() = 0;
  // A WAV destination proposed under `proposedName`, or none on cancel.
  virtual std::optional<std::filesystem::path> chooseDestination(const QString& proposedName) = 0;
};

// Modal Qt file dialogs, on their own rather than attached to the window.
// `startFolder`: where they open (empty: the user's music folder, else home).
class FileDialogs final : public StemStudioDialogs {
 public:
  explicit FileDialogs(QString startFolder = {}) : startFolder_(std::move(startFolder)) {}
  std::optional<std::filesystem::path> chooseSong() override;
  std::optional<std::filesystem::path> chooseDestination(const QString& proposedName) override;

  static constexpr const char* kSongFilter = "Audio (*.mp3 *.wav *.m4a *.aac *.aif *.aiff *.flac *.ogg *.opus)";
  static constexpr const char* kWavFilter = "WAV (*.wav)";

 private:
  QString folder() const;
  QString startFolder_;
};

}  // namespace pelorin::ui::stems
