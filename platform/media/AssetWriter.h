#pragma once
// Writes an MPEG-4 movie from asset writer inputs: add the inputs, start
// writing, start the session at the source time that becomes the movie's
// zero, append media through the inputs, then finish (asynchronously, with a
// completion) or cancel (which removes the file).
//
// The constructor already opens the file for writing, so a path that cannot
// be written fails there with the library's message.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "AssetWriterInput.h"
#include "MediaError.h"
#include "MediaTime.h"

namespace pelorin::media {

class AssetWriter {
 public:
  enum class Status { unknown, writing, completed, failed, cancelled };

  // Throws MediaError when the file cannot be created.
  AssetWriter(const std::filesystem::path& path, FileType type);
  // An unfinished writer is cancelled.
  ~AssetWriter();
  AssetWriter(const AssetWriter&) = delete;
  AssetWriter& operator=(const AssetWriter&) = delete;

  const std::filesystem::path& outputPath() const;
  bool canAdd(const AssetWriterInput& input) const;
  // Throws MediaError when the input cannot be added (writer started, input
  // already in a writer).
  void add(const std::shared_ptr<AssetWriterInput>& input);

  // Before startWriting(): write the movie as fragments of about this length
  // (and at every video key frame), each complete on disk as soon as it is
  // written, so that a file whose writing stops early (a full disk, the
  // program killed) still plays up to its last fragment. Finishing writes
  // the last fragment and the index; a writer that failed (a full disk)
  // leaves the file cut back to its last whole fragment when it finishes
  // (finishWriting() still has to be called). An invalid time: one movie index at
  // the end (the default). Throws MediaError once writing started.
  void setMovieFragmentInterval(MediaTime interval);

  // Opens the encoders and writes the file header. False (status failed,
  // error() set) when an encoder refuses its settings.
  bool startWriting();
  void startSession(MediaTime sourceTime);
  // Where the movie ends, in source time: the last video frame lasts until
  // then. Without it the last frame lasts as long as the one before it.
  void endSession(MediaTime sourceTime);
  // Marks every input finished, drains the encoders and completes the file
  // on a thread of the writer's own; completion runs there afterwards.
  void finishWriting(std::function<void()> completion);
  // finishWriting() and wait for it.
  void finishWritingAndWait();
  // Stops writing and deletes the file.
  void cancelWriting();

  Status status() const;
  std::optional<MediaError> error() const;

 private:
  std::shared_ptr<AssetWriterCore> core_;
};

}  // namespace pelorin::media
