#include "ModelManager.h"

#include <QFile>
#include <QNetworkReply>
#include <QUuid>

namespace pelorin::stems {

namespace {
constexpr const char* kDefaultServer = "https://downloads.brennick.com";
}

ModelManager& ModelManager::shared() {
  static ModelManager* instance = new ModelManager(configuredModelURL());
  return *instance;
}

QUrl ModelManager::modelURLFor(const QString& serverAddress) {
  QString base = serverAddress;
  while (base.endsWith('/')) base.chop(1);
  return QUrl(base + "/models/Demucs6s.onnx");
}

QUrl ModelManager::configuredModelURL() {
  const QByteArray setting = qgetenv("PELORIN_MODEL_SERVER");
  return modelURLFor(setting.isEmpty() ? QString(kDefaultServer) : QString::fromUtf8(setting));
}

ModelManager::ModelManager(QUrl modelURL, QObject* parent) : QObject(parent), modelURL_(std::move(modelURL)) {}

ModelManager::~ModelManager() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
  if (part_) part_->remove();
}

void ModelManager::ensureModel(Progress progress, Completion completion) {
  if (isModelCached()) {
    completion(modelFileURL());
    return;
  }
  waiters_.push_back({std::move(progress), std::move(completion)});
  if (reply_) return;  // joins the download under way

  std::error_code error;
  const auto folder = modelFileURL().parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return finish(std::unexpected(QString::fromStdString(error.message())));

  const QString partName = "Demucs6s-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".part";
  part_ = std::make_unique<QFile>(QString::fromStdString((folder / partName.toStdString()).string()));
  if (!part_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    const QString message = part_->errorString();
    part_.reset();
    return finish(std::unexpected(message));
  }
  QNetworkRequest request(modelURL_);
  reply_ = network_.get(request);
  connect(reply_, &QNetworkReply::readyRead, this, [this] { part_->write(reply_->readAll()); });
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
    // Without an announced length there is nothing to measure against (Qt
    // reports the received count as the total once the body has ended).
    if (total < 1 || !reply_ || !reply_->header(QNetworkRequest::ContentLengthHeader).isValid()) return;
    const double fraction = static_cast<double>(received) / static_cast<double>(total);
    for (const auto& waiter : waiters_)
      if (waiter.progress) waiter.progress(fraction);
  });
  connect(reply_, &QNetworkReply::finished, this, &ModelManager::downloadFinished);
}

void ModelManager::downloadFinished() {
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  reply->deleteLater();
  part_->write(reply->readAll());
  const bool written = part_->flush();
  part_->close();
  const auto partPath = std::filesystem::path(part_->fileName().toStdString());
  auto discard = [&] {
    part_->remove();
    part_.reset();
  };
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    const QString message = reply->errorString();
    discard();
    return finish(std::unexpected(message));
  }
  // An error page is not a model, however long it is.
  if (status != 0 && (status < 200 || status > 299)) {
    discard();
    return finish(std::unexpected(QString("HTTP status %1").arg(status)));
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(partPath, error);
  if (!written || error || size < kModelMinimumBytes) {
    discard();
    return finish(std::unexpected(QString::fromUtf8(kIncompleteDownload)));
  }
  // rename() in one folder replaces the old model in one step.
  std::filesystem::rename(partPath, modelFileURL(), error);
  if (error) {
    discard();
    return finish(std::unexpected(QString::fromStdString(error.message())));
  }
  part_.reset();
  log_.info("model cached at %s", modelFileURL().c_str());
  finish(modelFileURL());
}

void ModelManager::finish(const Result& result) {
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (const auto& waiter : waiters) waiter.completion(result);
}

}  // namespace pelorin::stems
