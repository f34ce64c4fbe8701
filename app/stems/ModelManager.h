#pragma once
// The owner of the downloaded six-stem model: downloads it once over HTTP(S)
// from the model server into the data folder and reuses it from then on.
//
// Main thread: ensureModel() hands progress and the result to its callbacks
// on the main thread; the transfer itself runs on a thread of its own (see
// ModelDownload: a download becomes the model only when it is whole, so a
// cut, stalled or lying download never costs the old file). A download that
// receives no byte for the stall limit (30 s) ends with an error. ".part"
// files left by an earlier run go at the next download. A second
// ensureModel() during a download joins it.
#include <QObject>
#include <QUrl>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ModelDownload.h"
#include "ModelLocation.h"
#include "log/Logger.h"

namespace pelorin::stems {

class ModelManager : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(double)>;
  using Result = std::expected<std::filesystem::path, QString>;
  using Completion = std::function<void(const Result&)>;

  static constexpr std::chrono::milliseconds kStallLimit{30'000};
  // Where a model the engine could not load is set aside, beside the model.
  static constexpr const char* kDamagedModelName = "Demucs6s-damaged.onnx";

  // The server address comes from the setting PELORIN_MODEL_SERVER, by
  // default the maker's download server.
  static ModelManager& shared();
  static QUrl modelURLFor(const QString& serverAddress);
  static QUrl configuredModelURL();

  explicit ModelManager(QUrl modelURL, QObject* parent = nullptr);
  // Cuts a download under way and waits for its thread.
  ~ModelManager() override;

  static std::filesystem::path modelFileURL() { return stems::modelFileURL(); }
  static bool isModelCached() { return stems::isModelCached(); }
  // Moves the model file aside (over an earlier one set aside), so the next
  // ensureModel() downloads a new one. False when there was none to move.
  static bool setAsideDamagedModel();

  // Calls `completion` with the model's path, at once when it is cached.
  void ensureModel(Progress progress, Completion completion);
  bool isDownloading() const { return download_ != nullptr; }
  // The longest a download may go without receiving a byte; tests shorten it.
  void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

 private:
  struct Waiter {
    Progress progress;
    Completion completion;
  };
  void startDownload();
  void progressed(double fraction);
  void downloaded(const Result& result);
  void finish(const Result& result);
  void removeStaleParts() const;

  QUrl modelURL_;
  std::chrono::milliseconds stallLimit_ = kStallLimit;
  std::shared_ptr<ModelDownload> download_;
  std::thread worker_;
  std::vector<Waiter> waiters_;
  log::Logger log_{"ModelManager"};
};

}  // namespace pelorin::stems
