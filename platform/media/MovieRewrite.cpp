/*
 * Remuxes a movie into a copy beside it and renames the copy over the original.
 * rewriteAsOneMovie() opens the input and hands it to copyPackets(), which sets up matching output
 * streams, writes the header, moves the packets across and writes the trailer. The original is
 * touched only after the copy has been finished and closed.
 */
#include "MovieRewrite.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "MediaError.h"
#include "SecureInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pelorin::media {

namespace {

struct InputCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct OutputCloser {
  void operator()(AVFormatContext* f) const {
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

bool copyPackets(AVFormatContext* in, const std::filesystem::path& file, const std::filesystem::path& copy) {
  AVFormatContext* raw = nullptr;
  // Guessed from the original's name, since the copy's ends in .rewrite, which names no format.
  const AVOutputFormat* format = av_guess_format(nullptr, file.c_str(), nullptr);
  if (!format || avformat_alloc_output_context2(&raw, format, nullptr, copy.c_str()) < 0) return false;
  std::unique_ptr<AVFormatContext, OutputCloser> out(raw);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) < 0) return false;
    // A tag from the input may not suit the output format; 0 lets the muxer choose.
    stream->codecpar->codec_tag = 0;
    stream->time_base = in->streams[i]->time_base;
    av_dict_copy(&stream->metadata, in->streams[i]->metadata, 0);
    if (const auto* matrix = av_stream_get_side_data(in->streams[i], AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
      auto* to = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t));
      if (!to) return false;
      std::copy_n(matrix, 9 * sizeof(std::int32_t), to);
    }
  }
  if (avio_open(&out->pb, copy.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out.get(), nullptr) < 0)
    return false;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return false;
  while (av_read_frame(in, packet.get()) >= 0) {
    const AVStream* from = in->streams[packet->stream_index];
    // The muxer may have changed the time base while writing the header, so the output stream's
    // own is read here: 3000 at 1/90000 becomes 1000 at 1/30000.
    av_packet_rescale_ts(packet.get(), from->time_base, out->streams[packet->stream_index]->time_base);
    packet->pos = -1;
    const int err = av_interleaved_write_frame(out.get(), packet.get());
    av_packet_unref(packet.get());
    if (err < 0) return false;
  }
  // The last buffered bytes may reach the disk only on closing, so that result counts too;
  // avio_closep() also clears pb, which keeps OutputCloser from closing it again.
  return av_write_trailer(out.get()) >= 0 && avio_closep(&out->pb) >= 0;
}

}  // namespace

bool rewriteAsOneMovie(const std::filesystem::path& file) {
  // The same directory lets a plain rename put the copy in place; clip.mp4 is copied to
  // .clip.mp4.rewrite.
  const std::filesystem::path copy = file.parent_path() / ("." + file.filename().string() + ".rewrite");
  bool done = false;
  try {
    std::unique_ptr<AVFormatContext, InputCloser> in(openSecureInput(file));
    done = copyPackets(in.get(), file, copy);
  } catch (const MediaError&) {
    done = false;
  }
  std::error_code error;
  if (done) std::filesystem::rename(copy, file, error);
  if (!done || error) std::filesystem::remove(copy, error);
  return done && !error;
}

}  // namespace pelorin::media
