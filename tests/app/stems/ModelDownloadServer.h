#pragma once
// A loopback HTTP server that plays the model server: GET
// /models/Demucs6s.onnx answers as the chosen mode says, with a body of
// zeros streamed in 64 KiB chunks. Counts the requests.
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace pelorin::stems::testing {

class ModelDownloadServer {
 public:
  enum class Mode { model, modelWithoutLength, errorPage, notFound };

  ModelDownloadServer() {
    server_.Get("/models/Demucs6s.onnx", [this](const httplib::Request&, httplib::Response& response) {
      requests_.fetch_add(1);
      const std::size_t size = bytes_.load();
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
        case Mode::modelWithoutLength:
          response.set_chunked_content_provider("application/octet-stream",
                                                [size](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= size) {
                                                    sink.done();
                                                    return true;
                                                  }
                                                  return zeros(offset, size - offset, sink);
                                                });
          return;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~ModelDownloadServer() {
    server_.stop();
    thread_.join();
  }

  void setMode(Mode mode, std::size_t bytes = 50'000'000) {
    mode_.store(mode);
    bytes_.store(bytes);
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
  std::atomic<int> requests_{0};
  int port_ = 0;
  std::thread thread_;
};

}  // namespace pelorin::stems::testing
