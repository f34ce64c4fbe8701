#include "StreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>

#include "MediaError.h"

namespace pelorin::media {

StreamDecoder::StreamDecoder(AVFormatContext* format, AVCodecContext* codec, int streamIndex)
    : format_(format), codec_(codec), stream_(streamIndex), packet_(av_packet_alloc()) {
  if (!packet_) throw MediaError("out of memory", AVERROR(ENOMEM));
}

StreamDecoder::~StreamDecoder() { av_packet_free(&packet_); }

void StreamDecoder::rejected(int averror) {
  if (averror == AVERROR(ENOMEM)) throwIfFFmpegError(averror, "decoding");
  lastRejection_ = averror;
}

bool StreamDecoder::next(AVFrame* frame) {
  while (!ended_) {
    const int received = avcodec_receive_frame(codec_, frame);
    if (received == 0) {
      decodedAny_ = true;
      return true;
    }
    if (received == AVERROR_EOF || (received == AVERROR(EAGAIN) && draining_)) {
      ended_ = true;
      break;
    }
    if (received != AVERROR(EAGAIN)) {
      // The decoder dropped the packet it failed on; the next call goes on
      // with what it still holds or asks for more.
      rejected(received);
      continue;
    }
    const int read = av_read_frame(format_, packet_);
    if (read == AVERROR_EOF) {
      draining_ = true;
      throwIfFFmpegError(avcodec_send_packet(codec_, nullptr), "decoding");
      continue;
    }
    throwIfFFmpegError(read, "reading");
    if (packet_->stream_index == stream_) {
      // The decoder's output was empty just now, so it takes this packet.
      const int sent = avcodec_send_packet(codec_, packet_);
      if (sent < 0) rejected(sent);
    }
    av_packet_unref(packet_);
  }
  if (!decodedAny_ && lastRejection_ < 0) throwIfFFmpegError(lastRejection_, "decoding");
  return false;
}

}  // namespace pelorin::media
