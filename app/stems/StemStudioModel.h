#pragma once
// The state and the work behind the Stem Studio: for a song the user picked,
// makes sure the six-stem model is downloaded, turns the song into a WAV file
// the engine reads, has the engine separate and analyse it, follows the
// job, keeps the analysis and loads the six stems into the player. Every
// step publishes a phase; every failure ends in a phase with a message for
// the user, while the error itself goes to the log.
//
// Main thread; the blocking steps (decoding, the engine client's calls) run
// on a worker queue of the model's own and come back through futures.
#include <QFuture>
#include <QObject>
#include <QString>
#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>

#include "ModelManager.h"
#include "StemPlayer.h"
#include "VeltrumClient.h"
#include "log/Logger.h"
#include "queue/DispatchQueue.h"

namespace pelorin::stems {

class StemStudioModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sourceName READ sourceName NOTIFY sourceNameChanged)
  Q_PROPERTY(int phaseKind READ phaseKind NOTIFY phaseChanged)
  Q_PROPERTY(double phaseProgress READ phaseProgress NOTIFY phaseChanged)
  Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY phaseChanged)

 public:
  struct Phase {
    enum class Kind { idle, downloadingModel, preparing, separating, ready, failed };
    Kind kind = Kind::idle;
    double progress = 0;  // downloadingModel and separating
    QString message;      // failed
    bool operator==(const Phase&) const = default;
  };
  struct SongAnalysis {
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<double> keyConfidence;
    std::optional<double> lufs;
    std::optional<double> peakDb;
  };

  static inline const QString kModelDownloadMessage =
      "No se pudo descargar el modelo de separación. Revisa tu conexión e inténtalo de nuevo.";
  static inline const QString kDecodeMessage =
      "No se pudo leer el archivo de audio. Asegúrate de que sea un archivo válido (MP3, WAV, M4A o AIFF).";
  static inline const QString kSeparationMessage = "No se pudo separar el audio. Inténtalo de nuevo en un momento.";
  static inline const QString kPlaybackMessage = "No se pudieron cargar las pistas separadas. Inténtalo de nuevo.";

  StemStudioModel(ModelManager& models, sim::AudioSystem* system, sim::AudioClock& clock, QObject* parent = nullptr);
  ~StemStudioModel() override;

  const Phase& phase() const { return phase_; }
  int phaseKind() const { return static_cast<int>(phase_.kind); }
  double phaseProgress() const { return phase_.progress; }
  QString phaseMessage() const { return phase_.message; }
  const QString& sourceName() const { return sourceName_; }
  const std::optional<SongAnalysis>& analysis() const { return analysis_; }
  StemPlayer& player() { return player_; }
  VeltrumClient& client() { return client_; }

  // Runs one song to `ready` or `failed`; processFinished() follows. One run
  // at a time (the window disables its import button meanwhile).
  void process(const std::filesystem::path& url);

  // The song as a WAV file the engine reads: a ".wav" path (any case) as it
  // is, anything else decoded into a 16-bit WAV at its own rate and channel
  // count in the temporary folder. Throws on unreadable or empty audio.
  static std::filesystem::path decodeToWav(const std::filesystem::path& url);

  // How often a running job is polled (0.3 s); tests shorten it. Between
  // two polls a single-shot child timer named "jobPollTimer" runs.
  void setPollInterval(int milliseconds) { pollMs_ = milliseconds; }

 signals:
  void phaseChanged();
  void sourceNameChanged();
  void analysisChanged();
  void processFinished();

 private:
  void setPhase(Phase phase);
  void decodeStage(const std::filesystem::path& url);
  void separationStage(const std::filesystem::path& input, bool temporaryInput);
  void poll(const std::string& jobId, const std::filesystem::path& output);
  void finishJob(const VeltrumClient::JobState& job, const std::filesystem::path& output);
  void fail(const char* stage, const QString& error, const QString& message);
  void endRun();
  template <class T, class Work>
  QFuture<T> onWorker(Work work);

  ModelManager& models_;
  StemPlayer player_;
  VeltrumClient client_;
  Phase phase_;
  QString sourceName_;
  std::optional<SongAnalysis> analysis_;
  int pollMs_ = 300;
  std::atomic<bool> closing_{false};  // set when the model goes: the worker stops reading stems
  std::filesystem::path temporaryInput_;  // the decoded song of the run under way
  std::filesystem::path runOutput_;       // the engine's folder of the run under way
  std::filesystem::path loadedOutput_;    // the engine's folder whose stems the player reads
  log::Logger log_{"StemStudio"};
  DispatchQueue worker_{"com.brennick.pelorin.stemStudio"};  // last: joined first
};

}  // namespace pelorin::stems
