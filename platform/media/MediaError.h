#pragma once
// The error every media call throws: the library's own message, passed on
// unchanged so callers can show it as the error text.
#include <stdexcept>
#include <string>

namespace pelorin::media {

class MediaError : public std::runtime_error {
 public:
  // code: the library's error number (negative FFmpeg AVERROR, libsndfile
  // error, or 0 when the media layer itself refused the request).
  MediaError(std::string message, int code = 0) : std::runtime_error(std::move(message)), code_(code) {}
  int code() const { return code_; }
  std::string localizedDescription() const { return what(); }

 private:
  int code_;
};

// FFmpeg's text for an AVERROR code.
std::string ffmpegErrorText(int averror);
// Throws MediaError("<what>: <FFmpeg text>") when averror is negative.
void throwIfFFmpegError(int averror, const std::string& what);

}  // namespace pelorin::media
