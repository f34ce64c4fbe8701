#pragma once
// The decoding loop both media readers share (AssetReader and the audio
// graph's file reader): the packets of one stream of an open container go
// to its decoder and decoded frames come out. A packet the decoder rejects
// (damaged data, a last frame cut short) is skipped, as players do, so one
// bad packet costs only its own sound; a stream none of whose packets
// decodes is refused.
struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace pelorin::media {

class StreamDecoder {
 public:
  // `format` and `codec` stay the caller's and must outlive the decoder.
  StreamDecoder(AVFormatContext* format, AVCodecContext* codec, int streamIndex);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Puts the next decoded frame into `frame` (which the caller unreferences
  // after use); false at the end of the stream. Throws MediaError when the
  // container cannot be read, or when the stream ends without one frame
  // decoded after the decoder rejected its packets.
  bool next(AVFrame* frame);

 private:
  // A packet the decoder failed on: skipped, unless memory ran out.
  void rejected(int averror);

  AVFormatContext* format_;
  AVCodecContext* codec_;
  int stream_;
  AVPacket* packet_ = nullptr;
  bool draining_ = false;
  bool ended_ = false;
  bool decodedAny_ = false;
  int lastRejection_ = 0;
};

}  // namespace pelorin::media
