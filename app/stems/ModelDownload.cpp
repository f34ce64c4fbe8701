/*
 * Downloads the model into a part file and moves it to the destination only after the status,
 * length, digest, sync and size checks. run() owns the descriptor and the part file, while
 * transfer() does the HTTP exchange, its two handlers sharing local variables by reference.
 * cancel() reaches a transfer under way through client_, which mutex_ guards.
 */
#include "ModelDownload.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "ModelDigest.h"
#include "ModelLocation.h"

namespace pelorin::stems {

namespace {

// write() may take only part of the data, so the loop goes on from where it stopped. An
// interrupted call is repeated.
bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// A malformed or negative length is treated like an absent one: no progress is reported and the
// length check is skipped.
std::optional<long long> contentLength(const httplib::Response& response) {
  if (!response.has_header("Content-Length")) return std::nullopt;
  const std::string text = response.get_header_value("Content-Length");
  long long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

QByteArray header(const httplib::Response& response, const char* name) {
  return QByteArray::fromStdString(response.get_header_value(name));
}

}  // namespace

void ModelDownload::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  // Called under the lock because client_ points to a local of transfer(), which clears the
  // pointer under the same lock before that object is destroyed.
  if (client_) client_->stop();
}

ModelDownload::Result ModelDownload::transfer(const Progress& progress, int fd) {
  const QUrl& url = options_.url;
  QString origin = url.scheme() + "://" + url.host();
  // QUrl gives -1 when the URL names no port.
  if (url.port() != -1) origin += ":" + QString::number(url.port());
  // Stays percent-encoded, as a request line needs: a space is sent as %20.
  std::string path = url.path(QUrl::FullyEncoded).toStdString();
  if (path.empty()) path = "/";
  if (url.hasQuery()) path += "?" + url.query(QUrl::FullyEncoded).toStdString();

  httplib::Client client(origin.toStdString());
  const auto stall = std::chrono::duration_cast<std::chrono::microseconds>(options_.stallLimit);
  client.set_connection_timeout(stall);
  client.set_read_timeout(stall);  // no byte for this long ends the transfer
  client.set_write_timeout(stall);
  client.set_follow_location(true);
  client.set_decompress(false);
  {
    std::lock_guard lock(mutex_);
    // Catches a cancel() that came before there was a client to stop.
    if (cancelled_) return std::unexpected(QString("cancelled"));
    client_ = &client;
  }

  // Stays 0 when no response reached the handler, which leaves the error to the answer check
  // below.
  int status = 0;
  std::optional<long long> announced;
  std::unique_ptr<ModelDigest> digest;
  long long received = 0;
  int writeError = 0;
  int reported = -1;  // per mille
  // The bytes as stored: the announced length and digest are then those of the file.
  const httplib::Headers headers{{"Accept-Encoding", "identity"}};
  const auto answer = client.Get(
      path, headers,
      [&](const httplib::Response& response) {
        status = response.status;
        if (status < 200 || status > 299) return false;  // an error page is not read
        announced = contentLength(response);
        digest = std::make_unique<ModelDigest>(ModelDigest::fromHeaders(
            header(response, "Repr-Digest"), header(response, "Content-Digest"), header(response, "Digest")));
        return true;
      },
      [&](const char* data, std::size_t length) {
        if (!writeAll(fd, data, length)) {
          writeError = errno;
          return false;
        }
        // The array borrows the buffer without copying, so it must be used up within this call.
        // digest is set by then, as the response handler runs before any body data.
        digest->add(QByteArray::fromRawData(data, static_cast<qsizetype>(length)));
        received += static_cast<long long>(length);
        if (announced && *announced > 0 && progress) {
          // Progress is reported only when the per mille changes: 500000 of 2000000 bytes gives
          // 250 and reports 0.25. Starting from -1 lets a first value of 0 through.
          const auto permille = static_cast<int>(received * 1000 / *announced);
          if (permille != reported) {
            reported = permille;
            progress(static_cast<double>(received) / static_cast<double>(*announced));
          }
        }
        return true;
      });
  {
    std::lock_guard lock(mutex_);
    client_ = nullptr;
  }
  // Checked before answer, because a handler that returns false also makes the request fail, and
  // its generic error would hide the HTTP status or the write error.
  if (status != 0 && (status < 200 || status > 299)) return std::unexpected(QString("HTTP status %1").arg(status));
  if (writeError) return std::unexpected(QString("the model could not be written: ") + std::strerror(writeError));
  // A cut connection, a chunked body without its closing chunk, a stall:
  // whatever arrived is not the model.
  if (!answer) return std::unexpected(QString::fromStdString(httplib::to_string(answer.error())));
  if (announced && *announced != received) return std::unexpected(QString::fromUtf8(kIncompleteDownload));
  if (digest && !digest->matches()) return std::unexpected(QString("the model's digest does not match the server's"));
  return options_.destination;
}

ModelDownload::Result ModelDownload::run(const Progress& progress) {
  // O_TRUNC drops what an earlier attempt left: a download starts from the first byte.
  const int fd = ::open(options_.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(QString::fromUtf8(std::strerror(errno)));
  auto result = transfer(progress, fd);
  // On disk before the rename, so a crash cannot leave a short model in place.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  std::error_code error;
  if (result) {
    const auto size = std::filesystem::file_size(options_.part, error);
    // The minimum size catches a short body that came without a length or digest. file_size()
    // returns the largest possible value on failure, so error must be tested as well.
    if (!synced || error || size < kModelMinimumBytes) result = std::unexpected(QString::fromUtf8(kIncompleteDownload));
  }
  // rename() in one folder replaces the old model in one step, and only now
  // that the new one is known whole.
  if (result) std::filesystem::rename(options_.part, options_.destination, error);
  if (result && error) result = std::unexpected(QString::fromStdString(error.message()));
  // Failed and cancelled downloads leave no part file behind. An error from the removal is
  // ignored, since result already holds the reason.
  if (!result) std::filesystem::remove(options_.part, error);
  return result;
}

}  // namespace pelorin::stems
