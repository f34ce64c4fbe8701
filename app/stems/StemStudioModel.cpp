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
#include "SixteenBitWav.h"

namespace pelorin::stems {

namespace {
using Kind = StemStudioModel::Phase::Kind;

std::string upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

QString separationMessage(const VeltrumError& error) {
  switch (error.kind) {
    case VeltrumError::Kind::binaryNotFound:
    case VeltrumError::Kind::modelNotFound:
    case VeltrumError::Kind::startTimeout:
    case VeltrumError::Kind::badResponse: return QString::fromStdString(error.errorDescription());
    default: return StemStudioModel::kSeparationMessage;
  }
}
}  // namespace

StemStudioModel::StemStudioModel(ModelManager& models, sim::AudioSystem* system, sim::AudioClock& clock,
                                 QObject* parent)
    : QObject(parent), models_(models), player_(system, clock) {}

StemStudioModel::~StemStudioModel() {
  std::error_code ignored;
  if (!temporaryInput_.empty()) std::filesystem::remove(temporaryInput_, ignored);
  if (!loadedOutput_.empty()) std::filesystem::remove_all(loadedOutput_, ignored);
}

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
    separationStage(*decoded, *decoded != url);
  });
}

void StemStudioModel::separationStage(const std::filesystem::path& input, bool temporaryInput) {
  if (temporaryInput) temporaryInput_ = input;
  const auto output = std::filesystem::temp_directory_path() / ("stemstudio-" + upperUuid());
  setPhase({Kind::separating, 0, {}});
  onWorker<VeltrumResult<std::string>>([this, input, output]() -> VeltrumResult<std::string> {
    if (auto running = client_.ensureRunning(); !running) return std::unexpected(running.error());
    return client_.startJob(input.string(), output.string());
  }).then(this, [this, output](const VeltrumResult<std::string>& job) {
    if (!job) return fail("separation", QString::fromStdString(job.error().errorDescription()), separationMessage(job.error()));
    poll(*job, output);
  });
}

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
          next->deleteLater();
          poll(jobId, output);
        });
        next->start(pollMs_);
      });
}

void StemStudioModel::finishJob(const VeltrumClient::JobState& job, const std::filesystem::path& output) {
  analysis_ = SongAnalysis{job.bpm, job.key, job.keyConfidence, job.lufs, job.peakDb};
  emit analysisChanged();
  std::vector<std::pair<QString, std::filesystem::path>> stems;
  for (const auto& stem : job.stems) stems.emplace_back(QString::fromStdString(stem.name), stem.path);
  try {
    player_.load(stems);
  } catch (const std::exception& error) {
    return fail("playback", QString::fromUtf8(error.what()), kPlaybackMessage);
  }
  // The player now reads this run's stems; the previous run's can go.
  std::error_code ignored;
  if (!loadedOutput_.empty() && loadedOutput_ != output) std::filesystem::remove_all(loadedOutput_, ignored);
  loadedOutput_ = output;
  setPhase({Kind::ready, 0, {}});
  endRun();
}

void StemStudioModel::fail(const char* stage, const QString& error, const QString& message) {
  log_.error("Stem Studio %s failed: %s", stage, error.toUtf8().constData());
  setPhase({Kind::failed, 0, message});
  endRun();
}

void StemStudioModel::endRun() {
  // The engine has read the decoded song (or never will): it can go.
  std::error_code ignored;
  if (!temporaryInput_.empty()) std::filesystem::remove(temporaryInput_, ignored);
  temporaryInput_.clear();
  emit processFinished();
}

std::filesystem::path StemStudioModel::decodeToWav(const std::filesystem::path& url) {
  std::string extension = url.extension().string();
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
    for (int c = 0; c < reader.channelCount(); ++c) planes.push_back(buffer.floatChannel(c));
    std::int64_t total = 0;
    while (const std::int64_t n = reader.read(planes.data(), kChunk)) {
      buffer.setFrameLength(static_cast<std::uint32_t>(n));
      file->write(buffer);  // the 16-bit file clamps out-of-range samples
      total += n;
    }
    if (total == 0) throw media::MediaError("StemStudio error 1: the song holds no audio", 1);
    file->close();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    throw;
  }
  return destination;
}

}  // namespace pelorin::stems
