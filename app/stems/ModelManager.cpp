/*
 * Fetches the model once and gives the one result to every waiting caller. ensureModel() replies
 * at once when the file is cached; otherwise the caller joins waiters_, and the first one starts a
 * worker thread. The worker touches neither waiters_ nor download_: it posts progressed() and
 * downloaded() to this object's thread as queued calls, so these fields have no lock and
 * ensureModel() belongs on that same thread. A set download_ marks a download under way.
 */
#include "ModelManager.h"

#include <QUuid>

namespace pelorin::stems {

namespace {
constexpr const char* kDefaultServer = "https://downloads.brennick.com";
constexpr const char* kPartPrefix = "Demucs6s-";
}  // namespace

ModelManager& ModelManager::shared() {
  // Never deleted, so the destructor, with its wait for the worker, does not run for this instance
  // at exit.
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
  // The cancel comes before the join, which would otherwise last until the transfer ended by
  // itself.
  if (download_) download_->cancel();
  if (worker_.joinable()) worker_.join();  // what it posts to this object is dropped with it
}

bool ModelManager::setAsideDamagedModel() {
  const auto model = modelFileURL();
  std::error_code error;
  std::filesystem::rename(model, model.parent_path() / kDamagedModelName, error);
  const log::Logger log("ModelManager");
  if (error) {
    log.error("model not set aside: %s", error.message().c_str());
    return false;
  }
  log.info("model the engine cannot load set aside as %s", kDamagedModelName);
  return true;
}

void ModelManager::removeStaleParts() const {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(modelFileURL().parent_path(), error)) {
    const auto name = entry.path().filename().string();
    // Both tests are needed: kDamagedModelName also starts with the prefix, and only the suffix
    // keeps it from being removed.
    if (name.starts_with(kPartPrefix) && name.ends_with(".part")) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

void ModelManager::ensureModel(Progress progress, Completion completion) {
  if (isModelCached()) {
    completion(modelFileURL());
    return;
  }
  waiters_.push_back({std::move(progress), std::move(completion)});
  if (!download_) startDownload();  // otherwise: joins the download under way
}

void ModelManager::startDownload() {
  std::error_code error;
  const auto folder = modelFileURL().parent_path();
  std::filesystem::create_directories(folder, error);
  // Here download_ is still null, so the waiters are answered before ensureModel() returns and a
  // later call tries again.
  if (error) return finish(std::unexpected(QString::fromStdString(error.message())));
  // What an earlier run left (it was killed mid-download) is of no use.
  removeStaleParts();

  const QString partName = kPartPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".part";
  download_ = std::make_shared<ModelDownload>(
      ModelDownload::Options{modelURL_, folder / partName.toStdString(), modelFileURL(), stallLimit_});
  if (worker_.joinable()) worker_.join();  // the last download's thread, long done
  worker_ = std::thread([this, download = download_] {
    const auto result = download->run([this](double fraction) {
      QMetaObject::invokeMethod(this, [this, fraction] { progressed(fraction); }, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(this, [this, result] { downloaded(result); }, Qt::QueuedConnection);
  });
}

void ModelManager::progressed(double fraction) {
  for (const auto& waiter : waiters_)
    if (waiter.progress) waiter.progress(fraction);
}

void ModelManager::downloaded(const Result& result) {
  // Cleared before the completions run, so that one calling ensureModel() again after a failure
  // starts a new download instead of joining a finished one.
  download_.reset();
  if (result) log_.info("model cached at %s", result->c_str());
  else log_.error("model download failed: %s", result.error().toUtf8().constData());
  finish(result);
}

void ModelManager::finish(const Result& result) {
  // Taken out first: a completion may call ensureModel(), which appends to waiters_ and could
  // invalidate the loop.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (const auto& waiter : waiters) waiter.completion(result);
}

}  // namespace pelorin::stems
