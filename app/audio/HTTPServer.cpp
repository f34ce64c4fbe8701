/*
 * Constructs the control server object with its default port and no engine.
 */
#include "HTTPServer.h"

namespace pelorin::audio {

HTTPServer::HTTPServer(QObject* parent) : QObject(parent) {}

}  // namespace pelorin::audio
