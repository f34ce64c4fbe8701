#pragma once
// The owner of the downloaded six-stem model: downloads it once over HTTP(S)
// from the model server into the data folder and reuses it from then on.
//
// Main thread only (QtNetwork): ensureModel() hands progress and the result
// to its callbacks on the main thread. A download is written to a ".part"
// file beside the model and renamed over it only when it is complete and
// large enough, so a failed download never costs the old file; a second
// ensureModel() during a download joins it.
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "ModelLocation.h"
#include "log/Logger.h"

class QFile;
class QNetworkReply;

namespace pelorin::stems {

inline constexpr const char* kIncompleteDownload = "La descarga del modelo quedó incompleta.";

class ModelManager : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(double)>;
  using Result = std::expected<std::filesystem::path, QString>;
  using Completion = std::function<void(const Result&)>;

  // The server address comes from the setting PELORIN_MODEL_SERVER, by
  // default the maker's download server.
  static ModelManager& shared();
  static QUrl modelURLFor(const QString& serverAddress);
  static QUrl configuredModelURL();

  explicit ModelManager(QUrl modelURL, QObject* parent = nullptr);
  ~ModelManager() override;

  static std::filesystem::path modelFileURL() { return stems::modelFileURL(); }
  static bool isModelCached() { return stems::isModelCached(); }

  // Calls `completion` with the model's path, at once when it is cached.
  void ensureModel(Progress progress, Completion completion);
  bool isDownloading() const { return reply_ != nullptr; }

 private:
  struct Waiter {
    Progress progress;
    Completion completion;
  };
  void finish(const Result& result);
  void downloadFinished();

  QUrl modelURL_;
  QNetworkAccessManager network_;
  QNetworkReply* reply_ = nullptr;
  std::unique_ptr<QFile> part_;
  std::vector<Waiter> waiters_;
  log::Logger log_{"ModelManager"};
};

}  // namespace pelorin::stems
