#pragma once
// One download of the six-stem model, blocking, on the calling thread: one
// GET of the model's URL into a ".part" file, then into place by rename()
// only when the answer is whole and intact:
// - a success status (an error page is not a model, however long);
// - every byte of the announced length, or the chunked body's closing
//   chunk: a connection cut short is an error, never a short model;
// - the digest, where the server gives one (see ModelDigest);
// - at least the size that makes a model count as cached.
// No byte for the stall limit ends the transfer with a network error.
// Whatever fails, the ".part" file goes and the model file is untouched.
#include <QString>
#include <QUrl>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>

namespace httplib {
class Client;
}

namespace pelorin::stems {

inline constexpr const char* kIncompleteDownload = "La descarga del modelo quedó incompleta.";

class ModelDownload {
 public:
  struct Options {
    QUrl url;
    std::filesystem::path part;         // written while the bytes arrive
    std::filesystem::path destination;  // the model file
    std::chrono::milliseconds stallLimit;
  };
  using Result = std::expected<std::filesystem::path, QString>;
  // The fraction received of an announced length; called on the download's thread.
  using Progress = std::function<void(double)>;

  explicit ModelDownload(Options options) : options_(std::move(options)) {}

  Result run(const Progress& progress);
  // Cuts the transfer at once, from any thread; run() then fails.
  void cancel();

 private:
  Result transfer(const Progress& progress, int fd);

  Options options_;
  std::mutex mutex_;  // client_, cancelled_
  httplib::Client* client_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace pelorin::stems
