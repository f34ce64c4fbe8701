// The gallery's pages of the stem views: the live separation panel with the
// launcher, and the Stem Studio window in each phase.
#include "StemPages.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "AudioClock.h"
#include "MediaDefaults.h"
#include "SixteenBitWav.h"
#include "StemPlayer.h"
#include "StemStudioAvailability.h"
#include "StemTrackList.h"

namespace pelorin::ui::gallery {

namespace {

// A song-like envelope per stem, a few seconds long: beats under a swell.
void writeStem(const std::filesystem::path& path, int seed) {
  constexpr double kRate = 8000;
  constexpr std::uint32_t kFrames = 8000 * 6;
  auto file = recording::makeAudioFileForWriting(path, pelorin::stems::sixteenBitWav(kRate, 1));
  media::PCMBuffer buffer(file->processingFormat(), kFrames);
  float* samples = buffer.floatChannel(0);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const double t = i / kRate;
    const double beat = std::pow(std::abs(std::sin(t * M_PI * (2 + seed * 0.5))), 6 - seed % 3);
    const double swell = 0.45 + 0.45 * std::sin(t * (0.9 + seed * 0.3) + seed);
    const double intro = t < 0.3 + seed * 0.15 ? 0.1 : 1.0;
    samples[i] = static_cast<float>((0.08 + 0.85 * beat * swell) * intro * std::sin(t * 2 * M_PI * 220));
  }
  buffer.setFrameLength(kFrames);
  file->write(buffer);
  file->close();
}

// The six stems of a made-up song in a real player, mixed as a user might
// have left them; the page shows the player's own track list.
QObject* readyTracks(QObject& owner) {
  auto* player = new pelorin::stems::StemPlayer(nullptr, sim::RealAudioClock::shared(), &owner);
  // A folder of this run's own: two gallery runs at once must not share one.
  const QTemporaryDir scratch(QDir::temp().filePath("pelorin-gallery-stems-XXXXXX"));
  const std::filesystem::path folder = scratch.path().toStdString();
  std::vector<std::pair<QString, std::filesystem::path>> list;
  int seed = 0;
  for (const char* name : {"drums", "bass", "other", "vocals", "guitar", "piano"}) {
    const auto path = folder / (std::string(name) + ".wav");
    writeStem(path, seed++);
    list.push_back({name, path});
  }
  player->load(list);  // the player holds the audio and peaks: the folder can go
  player->setVolume("bass", 0.7f);
  player->toggleMute("other");
  player->toggleSolo("vocals");
  return new ui::stems::StemTrackList(*player, &owner);
}

std::function<QVariantMap(QObject&)> studio(QVariantMap properties) {
  return [properties](QObject& owner) {
    QVariantMap all = properties;
    if (all.value("phase") == "ready") all.insert("tracks", QVariant::fromValue(readyTracks(owner)));
    return all;
  };
}

// The panel page with its launcher offering the studio, or not.
std::function<QVariantMap(QObject&)> launcher(bool offered) {
  return [offered](QObject&) {
    setenv(pelorin::stems::kStemStudioAvailableSetting, offered ? "1" : "0", 1);
    return QVariantMap{};
  };
}

}  // namespace

void addStemPages(std::vector<Page>& list) {
  const QUrl panel("qrc:/Pelorin/Gallery/StemSeparatorPage.qml");
  list.push_back({"stems-panel", panel, launcher(true)});
  list.push_back({"stems-panel-notice", panel, launcher(false)});
  const QUrl page("qrc:/Pelorin/Gallery/StemStudioPage.qml");
  list.push_back({"stems-studio-idle", page, studio({{"phase", "idle"}})});
  list.push_back({"stems-studio-downloading", page,
                  studio({{"phase", "downloadingModel"}, {"progress", 0.374}, {"sourceName", "Noche de ronda.mp3"}})});
  list.push_back({"stems-studio-preparing", page, studio({{"phase", "preparing"}, {"sourceName", "Noche de ronda.mp3"}})});
  list.push_back({"stems-studio-separating", page,
                  studio({{"phase", "separating"}, {"progress", 0.999}, {"sourceName", "Noche de ronda.mp3"}})});
  list.push_back({"stems-studio-failed", page,
                  studio({{"phase", "failed"},
                          {"message", "No se pudo separar el audio. Inténtalo de nuevo en un momento."},
                          {"sourceName", "Noche de ronda.mp3"}})});
  list.push_back({"stems-studio-ready", page, studio({{"phase", "ready"}, {"sourceName", "Noche de ronda.mp3"}})});
  list.push_back({"stems-studio-ready-noanalysis", page,
                  studio({{"phase", "ready"}, {"withAnalysis", false}, {"sourceName", "Noche de ronda.mp3"}})});
}

}  // namespace pelorin::ui::gallery
