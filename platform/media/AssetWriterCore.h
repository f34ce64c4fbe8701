#pragma once
// The shared state of an asset writer and its inputs: the muxer, the status
// and the first error. The muxer is written under one lock.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AssetWriter.h"

struct AVFormatContext;
struct AVPacket;

namespace pelorin::media {

class AssetWriterCore {
 public:
  using Status = AssetWriter::Status;

  explicit AssetWriterCore(std::filesystem::path path);
  ~AssetWriterCore();

  void add(const std::shared_ptr<AssetWriterInput>& input);
  bool start(const std::shared_ptr<AssetWriterCore>& self);
  void startSession(MediaTime t);
  void endSession(MediaTime t);
  void finish(std::function<void()> completion);
  void cancel();
  void waitForFinish();

  // Called by the inputs.
  bool isWriting() const;
  std::optional<MediaTime> sessionStart() const;
  std::optional<MediaTime> sessionEnd() const;
  void writePacket(AVPacket* packet);
  void fail(const std::string& message, int code);

  Status status() const;
  std::optional<MediaError> error() const;

  std::filesystem::path path;
  std::vector<std::shared_ptr<AssetWriterInput>> inputs;

 private:
  void completeFile();
  void closeFile();

  mutable std::mutex mutex_;
  AVFormatContext* fmt_ = nullptr;
  Status status_ = Status::unknown;
  std::optional<MediaError> error_;
  std::optional<MediaTime> sessionStart_;
  std::optional<MediaTime> sessionEnd_;
  std::thread finisher_;
};

}  // namespace pelorin::media
