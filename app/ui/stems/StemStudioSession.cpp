/*
 * Stands between the view and the studio model with its player. State flows up: signals of the
 * model and player are passed on as the session's own, and the phase, analysis and transport
 * getters read the model at each call. Actions flow down to the model or player, some of them
 * after a file dialog. The session itself keeps only the playback message and the track list; the
 * model and dialogs are held by reference and must outlive it.
 */
#include "StemStudioSession.h"

#include <system_error>

#include "StemTexts.h"

namespace pelorin::ui::stems {

using Kind = pelorin::stems::StemStudioModel::Phase::Kind;
using pelorin::stems::StemPlayer;
using pelorin::stems::StemStudioModel;

StemStudioSession::StemStudioSession(StemStudioModel& model, StemStudioDialogs& dialogs, QObject* parent)
    : QObject(parent), model_(model), dialogs_(dialogs), tracks_(model.player(), this) {
  // For the view this one signal also announces progress, its text, the message and importEnabled,
  // which all derive from the phase.
  connect(&model_, &StemStudioModel::phaseChanged, this, &StemStudioSession::phaseChanged);
  connect(&model_, &StemStudioModel::sourceNameChanged, this, &StemStudioSession::sourceNameChanged);
  connect(&model_, &StemStudioModel::analysisChanged, this, &StemStudioSession::analysisChanged);
  StemPlayer& player = model_.player();
  connect(&player, &StemPlayer::isPlayingChanged, this, &StemStudioSession::isPlayingChanged);
  connect(&player, &StemPlayer::currentTimeChanged, this, &StemStudioSession::currentTimeChanged);
  connect(&player, &StemPlayer::durationChanged, this, &StemStudioSession::durationChanged);
}

QString StemStudioSession::phase() const {
  switch (model_.phase().kind) {
    case Kind::idle:
      return QStringLiteral("idle");
    case Kind::downloadingModel:
      return QStringLiteral("downloadingModel");
    case Kind::preparing:
      return QStringLiteral("preparing");
    case Kind::separating:
      return QStringLiteral("separating");
    case Kind::ready:
      return QStringLiteral("ready");
    case Kind::failed:
      return QStringLiteral("failed");
  }
  // Reached only by a value outside the cases above; the empty phase it gives also disables
  // importing.
  return {};
}

QString StemStudioSession::progressText() const { return progressPercentText(model_.phase().progress); }

bool StemStudioSession::importEnabled() const { return importEnabledDuring(phase()); }

QString StemStudioSession::bpmText() const {
  // A song without an analysis and an analysis without this value both end up as nullopt, which is
  // shown as a dash.
  return stems::bpmText(model_.analysis() ? model_.analysis()->bpm : std::nullopt);
}

QString StemStudioSession::keyText() const {
  return stems::keyText(model_.analysis() ? model_.analysis()->key : std::nullopt);
}

QString StemStudioSession::lufsText() const {
  return stems::lufsText(model_.analysis() ? model_.analysis()->lufs : std::nullopt);
}

QString StemStudioSession::peakText() const {
  return stems::peakText(model_.analysis() ? model_.analysis()->peakDb : std::nullopt);
}

void StemStudioSession::importSong() {
  // The disabled button is what keeps a second run from starting; the check
  // here also holds for a click that slips through.
  if (!importEnabled()) return;
  const auto song = dialogs_.chooseSong();
  // The dialog runs its own event loop, so a run may have started while it was open; the phase is
  // therefore asked again.
  if (!song || !importEnabled()) return;
  model_.process(*song);
}

void StemStudioSession::togglePlay() {
  StemPlayer& player = model_.player();
  if (player.isPlaying()) {
    player.pause();
    return;
  }
  try {
    player.play();
    // Runs only if play() did not throw, so an earlier message disappears once playing works.
    setPlaybackMessage({});
  } catch (const std::exception&) {
    // The output could not start: the button keeps showing "play", and the
    // window says why nothing sounds.
    setPlaybackMessage(kNoOutputMessage);
  }
}

void StemStudioSession::setPlaybackMessage(const QString& message) {
  // Repeated failures with the same text notify the view only once.
  if (playbackMessage_ == message) return;
  playbackMessage_ = message;
  emit playbackMessageChanged();
}

void StemStudioSession::seek(double seconds) { model_.player().seek(seconds); }

void StemStudioSession::setVolume(const QString& stem, double volume) {
  model_.player().setVolume(stem, static_cast<float>(volume));
}

void StemStudioSession::toggleMute(const QString& stem) { model_.player().toggleMute(stem); }

void StemStudioSession::toggleSolo(const QString& stem) { model_.player().toggleSolo(stem); }

void StemStudioSession::exportMix() {
  const auto destination = dialogs_.chooseDestination(QStringLiteral("mezcla.wav"));
  if (!destination) return;
  try {
    model_.player().exportMix(*destination);
  } catch (const std::exception&) {
    // Nothing audible, or the file could not be written: not reported.
  }
}

void StemStudioSession::saveStem(const QString& stem) {
  const auto& tracks = model_.player().tracks();
  const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == stem; });
  // An unknown stem ends here, before any dialog opens.
  if (it == tracks.end()) return;
  // Copied before the dialog opens: the track list can change while its event loop runs, which
  // could leave the iterator dangling.
  const std::filesystem::path source = it->url;
  const auto destination = dialogs_.chooseDestination(displayName(stem) + QStringLiteral(".wav"));
  if (!destination) return;
  std::error_code ignored;
  // Saving over the stem file itself must not remove it first.
  if (std::filesystem::equivalent(source, *destination, ignored)) return;
  // copy_file without an overwrite option fails on an existing destination, so the old file has to
  // go first.
  std::filesystem::remove(*destination, ignored);
  std::filesystem::copy_file(source, *destination, ignored);
}

}  // namespace pelorin::ui::stems
