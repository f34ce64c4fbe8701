/*
 * Runs a song through a chain of stages: model download if needed, decoding, separation, polling,
 * then loading the stems. Each stage gives its blocking call to worker_ and continues on this
 * object's thread, where it starts the next stage or calls fail(). Both outcomes finish in
 * endRun(), which emits processFinished(). Three paths record what is on disk and must be deleted:
 * temporaryInput_ and runOutput_ belong to the run under way, while loadedOutput_ outlives it for
 * as long as the player uses those stems.
 */
#include "StemStudioModel.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cctype>

#include "AudioFileReader.h"
#include "MediaDefaults.h"
#include "MediaError.h"
#include "RunFolders.h"
#include "SixteenBitWav.h"

namespace pelorin::stems {

namespace {
using Kind = StemStudioModel::Phase::Kind;

std::string upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// The listed kinds show the user their own description; the rest get the general message, and
// their detail goes only to the log.
QString separationMessage(const VeltrumError& error) {
  switch (error.kind) {
    case VeltrumError::Kind::binaryNotFound:
    case VeltrumError::Kind::modelNotFound:
    case VeltrumError::Kind::startTimeout:
    case VeltrumError::Kind::badResponse:
    case VeltrumError::Kind::modelUnreadable: return QString::fromStdString(error.errorDescription());
    default: return StemStudioModel::kSeparationMessage;
  }
}
}  // namespace

StemStudioModel::StemStudioModel(ModelManager& models, sim::AudioSystem* system, sim::AudioClock& clock,
                                 QObject* parent)
    : QObject(parent), models_(models), player_(system, clock) {}

StemStudioModel::~StemStudioModel() {
  // A start waiting for the engine's listening line, a request under way and
  // a load of stems end now, so the worker is free to be joined; the engine
  // gets SIGTERM.
  closing_.store(true);
  // This must happen in the destructor body: worker_ is joined right after it, and a task still
  // waiting on the client would hold up that join. The client and closing_ are destroyed later, so
  // tasks that captured this can still use them until then.
  client_.release();
  std::error_code ignored;
  if (!temporaryInput_.empty()) std::filesystem::remove(temporaryInput_, ignored);
  if (!runOutput_.empty()) std::filesystem::remove_all(runOutput_, ignored);
  if (!loadedOutput_.empty()) std::filesystem::remove_all(loadedOutput_, ignored);
}

// QPromise cannot be copied, so the task shares it by pointer. Nothing here passes an exception on
// to the future: work has to return its failure as a value, as the expected results and
// Decoded::failure do.
template <class T, class Work>
QFuture<T> StemStudioModel::onWorker(Work work) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  worker_.post([promise, work = std::move(work)]() mutable {
    promise->addResult(work());
    promise->finish();
  });
  return future;
}

void StemStudioModel::setPhase(Phase phase) {
  // Polls that report the same progress, say 0.4 twice, notify once.
  if (phase_ == phase) return;
  phase_ = std::move(phase);
  emit phaseChanged();
}

void StemStudioModel::process(const std::filesystem::path& url) {
  const QString name = QString::fromStdString(url.filename().string());
  if (sourceName_ != name) {
    sourceName_ = name;
    emit sourceNameChanged();
  }
  if (ModelManager::isModelCached()) return decodeStage(url);
  setPhase({Kind::downloadingModel, 0, {}});
  // models_ is not owned here, so its callbacks could outlive this object; the guarded pointer
  // then reads null and they do nothing.
  QPointer<StemStudioModel> self(this);
  models_.ensureModel(
      [self](double fraction) {
        if (self) self->setPhase({Kind::downloadingModel, fraction, {}});
      },
      [self, url](const ModelManager::Result& result) {
        if (!self) return;
        if (!result) return self->fail("model download", result.error(), kModelDownloadMessage);
        self->decodeStage(url);
      });
}

void StemStudioModel::decodeStage(const std::filesystem::path& url) {
  setPhase({Kind::preparing, 0, {}});
  using Decoded = std::expected<std::filesystem::path, QString>;
  onWorker<Decoded>([url]() -> Decoded {
    try {
      return decodeToWav(url);
    } catch (const std::exception& error) {
      return std::unexpected(QString::fromUtf8(error.what()));
    }
  }).then(this, [this, url](const Decoded& decoded) {
    if (!decoded) return fail("decode", decoded.error(), kDecodeMessage);
    // A ".wav" song comes back under its own path, so the flag is false and the user's file is
    // never recorded for deletion. Only a differing path is a file made here.
    separationStage(*decoded, *decoded != url);
  });
}

void StemStudioModel::separationStage(const std::filesystem::path& input, bool temporaryInput) {
  // Recorded before the run folder is made, so that a failure there still deletes the decoded file
  // through endRun().
  if (temporaryInput) temporaryInput_ = input;
  std::filesystem::path output;
  try {
    output = makeRunFolder();  // the engine writes into it; a killed program's is removed at the next start
  } catch (const std::exception& error) {
    return fail("separation", QString::fromUtf8(error.what()), kSeparationMessage);
  }
  runOutput_ = output;
  if (temporaryInput) noteRunFile(output, input);
  setPhase({Kind::separating, 0, {}});
  onWorker<VeltrumResult<std::string>>([this, input, output]() -> VeltrumResult<std::string> {
    if (auto running = client_.ensureRunning(); !running) return std::unexpected(running.error());
    return client_.startJob(input.string(), output.string());
  }).then(this, [this, output](const VeltrumResult<std::string>& job) {
    if (!job) {
      // A model the engine cannot load is set aside: the next run fetches a new one.
      if (job.error().kind == VeltrumError::Kind::modelUnreadable) ModelManager::setAsideDamagedModel();
      return fail("separation", QString::fromStdString(job.error().errorDescription()), separationMessage(job.error()));
    }
    poll(*job, output);
  });
}

// Asks once, and arms the timer only after the answer, so requests of a job never overlap: the gap
// between them is the interval plus the time of the request. A status other than "done" or "error"
// keeps the polling going, while a failed request ends the run without a retry.
void StemStudioModel::poll(const std::string& jobId, const std::filesystem::path& output) {
  using State = VeltrumResult<VeltrumClient::JobState>;
  onWorker<State>([this, jobId] { return client_.fetchJobState(jobId); })
      .then(this, [this, jobId, output](const State& state) {
        if (!state) return fail("separation", QString::fromStdString(state.error().errorDescription()),
                                separationMessage(state.error()));
        setPhase({Kind::separating, state->progress, {}});
        if (state->status == "done") return finishJob(*state, output);
        if (state->status == "error") {
          const VeltrumError failed{VeltrumError::Kind::jobFailed, state->error.value_or("desconocido")};
          return fail("separation", QString::fromStdString(failed.errorDescription()), kSeparationMessage);
        }
        // A timer the model owns and names, so the wait between two polls
        // can be seen while it runs.
        auto* next = new QTimer(this);
        next->setObjectName(QStringLiteral("jobPollTimer"));
        next->setSingleShot(true);
        connect(next, &QTimer::timeout, this, [this, next, jobId, output] {
          // The timer is still emitting timeout here, so it is deleted later from the event loop
          // rather than at once.
          next->deleteLater();
          poll(jobId, output);
        });
        next->start(pollMs_);
      });
}

void StemStudioModel::finishJob(const VeltrumClient::JobState& job, const std::filesystem::path& output) {
  // Published before the stems are read, so the analysis stays even when loading them fails.
  analysis_ = SongAnalysis{job.bpm, job.key, job.keyConfidence, job.lufs, job.peakDb};
  emit analysisChanged();
  std::vector<std::pair<QString, std::filesystem::path>> stems;
  for (const auto& stem : job.stems) stems.emplace_back(QString::fromStdString(stem.name), stem.path);
  // Reading a song's stems takes seconds: the worker does it, the window stays live.
  using Decoded = std::shared_ptr<StemPlayer::Decoded>;
  onWorker<Decoded>([this, stems] {
    // The continuation sees the result as const; through the shared pointer the decoded audio can
    // still be moved into the player instead of copied.
    return std::make_shared<StemPlayer::Decoded>(StemPlayer::decode(stems, &closing_));
  })
      .then(this, [this, output](const Decoded& decoded) {
        std::optional<QString> failure;
        try {
          player_.install(std::move(*decoded));
        } catch (const std::exception& error) {
          failure = QString::fromUtf8(error.what());
        }
        // The player now holds this run's stems (all, or those before a
        // failing one); the previous run's folder can go.
        std::error_code ignored;
        if (!loadedOutput_.empty() && loadedOutput_ != output) std::filesystem::remove_all(loadedOutput_, ignored);
        loadedOutput_ = output;
        // The folder now counts as loaded. Clearing this first keeps the fail() below from
        // deleting files the player holds.
        runOutput_.clear();
        if (failure) return fail("playback", *failure, kPlaybackMessage);
        setPhase({Kind::ready, 0, {}});
        endRun();
      });
}

void StemStudioModel::fail(const char* stage, const QString& error, const QString& message) {
  log_.error("Stem Studio %s failed: %s", stage, error.toUtf8().constData());
  // What the failed run's engine wrote is of no use; stems the player reads stay.
  std::error_code ignored;
  if (!runOutput_.empty() && runOutput_ != loadedOutput_) std::filesystem::remove_all(runOutput_, ignored);
  runOutput_.clear();
  setPhase({Kind::failed, 0, message});
  endRun();
}

void StemStudioModel::endRun() {
  // The engine has read the decoded song (or never will): it can go.
  std::error_code ignored;
  if (!temporaryInput_.empty()) std::filesystem::remove(temporaryInput_, ignored);
  temporaryInput_.clear();
  // Emitted last, when the phase is set and both paths of the run are cleared, so a slot may start
  // the next song.
  emit processFinished();
}

std::filesystem::path StemStudioModel::decodeToWav(const std::filesystem::path& url) {
  std::string extension = url.extension().string();
  // Lowercases for the comparison only, so "Song.WAV" passes through undecoded. The unsigned char
  // matters because tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".wav") return url;
  audiograph::AudioFileReader reader(url);
  if (reader.length() <= 0) throw media::MediaError("StemStudio error 1: the song holds no audio", 1);
  const auto destination = std::filesystem::temp_directory_path() / ("stemstudio-src-" + upperUuid() + ".wav");
  try {
    auto file = recording::makeAudioFileForWriting(destination, sixteenBitWav(reader.sampleRate(), reader.channelCount()));
    constexpr std::int64_t kChunk = 65536;
    media::PCMBuffer buffer(file->processingFormat(), kChunk);
    std::vector<float*> planes;
    // The reader fills the buffer's own channel memory, so each chunk is written without another
    // copy. With full reads, 150000 frames go through as 65536, 65536 and 18928.
    for (int c = 0; c < reader.channelCount(); ++c) planes.push_back(buffer.floatChannel(c));
    std::int64_t total = 0;
    while (const std::int64_t n = reader.read(planes.data(), kChunk)) {
      buffer.setFrameLength(static_cast<std::uint32_t>(n));
      file->write(buffer);  // the 16-bit file clamps out-of-range samples
      total += n;
    }
    // The length checked above is what the reader reports; this catches a song that claims frames
    // but yields none. It throws inside the try, so the file just created is removed.
    if (total == 0) throw media::MediaError("StemStudio error 1: the song holds no audio", 1);
    // Closed before the path is handed out, because the engine opens the file by name.
    file->close();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    throw;
  }
  return destination;
}

}  // namespace pelorin::stems
