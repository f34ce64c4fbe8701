#pragma once
// A loopback HTTP server that plays the model server: GET
// /models/Demucs6s.onnx answers as the chosen mode says, with a body of
// zeros streamed in 64 KiB chunks, and optionally a digest header. Besides
// honest answers it can lie about its length (announce more than it sends
// and close), cut a chunked body short, or stall after a first part until
// the test releases it. Counts the requests.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pelorin::stems::testing {

class ModelDownloadServer {
 public:
  enum class Mode { model, modelWithoutLength, errorPage, notFound, lyingLength, cutChunked, stall };

  ModelDownloadServer() {
    server_.Get("/models/Demucs6s.onnx", [this](const httplib::Request&, httplib::Response& response) {
      requests_.fetch_add(1);
      const std::size_t size = bytes_.load();
      const std::size_t sent = sent_.load();
      {
        std::lock_guard lock(mutex_);
        for (const auto& [name, value] : headers_) response.set_header(name, value);
      }
      switch (mode_.load()) {
        case Mode::errorPage:
          response.set_content("<html>Service unavailable</html>", "text/html");
          return;
        case Mode::notFound:
          response.status = 404;
          response.set_content_provider(size, "application/octet-stream", zeros);
          return;
        case Mode::model:
          response.set_content_provider(size, "application/octet-stream", zeros);
          return;
        case Mode::lyingLength:
          // `size` announced, `sent` sent, then the connection closes.
          response.set_content_provider(size, "application/octet-stream",
                                        [sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          if (offset >= sent) return false;
                                          return zeros(offset, std::min(length, sent - offset), sink);
                                        });
          return;
        case Mode::stall:
          response.set_content_provider(size, "application/octet-stream",
                                        [this, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          if (offset < sent)
                                            return zeros(offset, std::min(length, sent - offset), sink);
                                          std::unique_lock lock(mutex_);
                                          stalled_ = true;
                                          released_.wait(lock, [this] { return release_; });
                                          return false;
                                        });
          return;
        case Mode::modelWithoutLength:
        case Mode::cutChunked: {
          const std::size_t end = mode_.load() == Mode::cutChunked ? sent : size;
          const bool cut = mode_.load() == Mode::cutChunked;
          response.set_chunked_content_provider("application/octet-stream",
                                                [end, cut](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= end) {
                                                    if (cut) return false;  // no closing chunk
                                                    sink.done();
                                                    return true;
                                                  }
                                                  return zeros(offset, end - offset, sink);
                                                });
          return;
        }
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~ModelDownloadServer() {
    releaseStall();
    server_.stop();
    thread_.join();
  }

  // `bytes` announced (or sent, for honest modes); `sent` what the lying,
  // cut and stalling modes send before they fail.
  void setMode(Mode mode, std::size_t bytes = 50'000'000, std::size_t sent = 0) {
    mode_.store(mode);
    bytes_.store(bytes);
    sent_.store(sent);
  }
  void setHeader(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    headers_.emplace_back(name, value);
  }
  // Lets a stalled answer end (it closes the connection).
  void releaseStall() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  bool stalled() {
    std::lock_guard lock(mutex_);
    return stalled_;
  }
  int requests() const { return requests_.load(); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static bool zeros(std::size_t, std::size_t length, httplib::DataSink& sink) {
    static const std::string chunk(65536, '\0');
    return sink.write(chunk.data(), std::min(length, chunk.size()));
  }

  httplib::Server server_;
  std::atomic<Mode> mode_{Mode::model};
  std::atomic<std::size_t> bytes_{50'000'000};
  std::atomic<std::size_t> sent_{0};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  bool stalled_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace pelorin::stems::testing
