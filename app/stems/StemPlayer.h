#pragma once
// The Stem Studio's player: plays the separated stem files of one song in
// sync through its own audio graph, with a volume, mute and solo per stem, a
// waveform overview per stem, a play position, and an export of the audible
// mix into one 16-bit file. Main thread only, but for decode(), which reads
// the stem files on any thread so a load need not hold the main thread.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AudioGraph.h"

namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::stems {

// Failures of the player itself (domain "StemPlayer"): 1 nothing audible to
// export, 2 no mix buffers.
class StemPlayerError : public std::runtime_error {
 public:
  explicit StemPlayerError(int code)
      : std::runtime_error("StemPlayer error " + std::to_string(code)), code_(code) {}
  int code() const { return code_; }
  static constexpr const char* kDomain = "StemPlayer";

 private:
  int code_;
};

class StemPlayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(double currentTime READ currentTime WRITE seek NOTIFY currentTimeChanged)

 public:
  struct Track {
    QString id;
    std::filesystem::path url;
    float volume = 1.0f;
    bool muted = false;
    bool soloed = false;
    std::vector<float> peaks;
  };

  // `system`: where the graph plays (its default output device); `clock`:
  // the host clock of scheduling and of the position.
  StemPlayer(sim::AudioSystem* system, sim::AudioClock& clock, QObject* parent = nullptr);
  ~StemPlayer() override;

  const std::vector<Track>& tracks() const { return tracks_; }
  bool isPlaying() const { return isPlaying_; }
  double duration() const { return duration_; }
  double currentTime() const { return currentTime_; }
  double sampleRate() const { return sampleRate_; }

  // Stem files read and decoded, ready to replace the loaded ones: the
  // stems up to the first that could not be read, and that one's error.
  struct Decoded {
    struct Stem {
      QString name;
      std::filesystem::path url;
      std::shared_ptr<const audiograph::AudioData> data;
      std::vector<float> peaks;
    };
    std::vector<Stem> stems;
    std::exception_ptr failure;
  };
  // Reads every file whole (and again for its peaks); any thread. Once
  // `abandon` is set, no further file is read (the load fails).
  static Decoded decode(const std::vector<std::pair<QString, std::filesystem::path>>& stems,
                        const std::atomic<bool>* abandon = nullptr);
  // Replaces the loaded stems by the decoded ones (the previous song's audio
  // is released here), then throws the decode's failure, if any.
  void install(Decoded decoded);
  // decode() and install() in one step. Throws media::MediaError for a stem
  // file that cannot be read; the stems before it stay loaded.
  void load(const std::vector<std::pair<QString, std::filesystem::path>>& stems);
  // Throws std::runtime_error when the graph cannot start.
  void play();
  void pause();
  void stop();
  void seek(double seconds);
  void setVolume(const QString& stem, float volume);
  void toggleMute(const QString& stem);
  void toggleSolo(const QString& stem);
  // Throws StemPlayerError or media::MediaError.
  void exportMix(const std::filesystem::path& destination);

  static std::vector<float> computePeaks(const std::filesystem::path& url, int count);
  static constexpr int kPeakCount = 700;
  static constexpr double kStartDelaySeconds = 0.08;

  // One tick of the 50 ms position timer.
  void updatePosition();
  audiograph::AudioGraph& graph() { return graph_; }

 signals:
  void tracksChanged();
  void isPlayingChanged();
  void durationChanged();
  void currentTimeChanged();

 private:
  struct Stem {
    std::shared_ptr<const audiograph::AudioData> data;
    std::shared_ptr<audiograph::PlayerNode> player;
    std::shared_ptr<audiograph::MixerNode> mixer;
  };
  bool audible(const Track& track, bool anySoloed) const;
  // Edits the first track named `stem`, if any; the mix follows in every case.
  void editTrack(const QString& stem, const std::function<void(Track&)>& edit);
  void applyMix();
  void schedule(double from);
  void startTimer();
  void stopPlayers();
  void setPlaying(bool playing);
  void setCurrentTime(double seconds);

  sim::AudioSystem* system_;
  sim::AudioClock& clock_;
  audiograph::AudioGraph graph_;
  std::vector<Track> tracks_;
  std::map<QString, Stem> stems_;
  bool isPlaying_ = false;
  double duration_ = 0;
  double currentTime_ = 0;
  double sampleRate_ = 44100;
  double startHostOffset_ = 0;
  sim::HostTime timerStart_ = 0;
  QTimer displayLink_;
};

}  // namespace pelorin::stems
