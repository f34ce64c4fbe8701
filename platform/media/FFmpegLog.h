#pragma once
// FFmpeg's own messages (an encoder's closing statistics, a demuxer's
// warnings) go into the program's log, one record per line under the
// category "FFmpeg", instead of being printed raw to standard error. Lines
// above FFmpeg's current level are dropped as FFmpeg would drop them; errors
// stay errors, the rest are information.
namespace pelorin::media {

// Installs the route for the whole process; calling it again changes nothing.
void sendFFmpegLogToProgramLog();

}  // namespace pelorin::media
