#pragma once
// One sink or source node of the server as a hardware device of the audio
// system: what the system asks of the device goes to that node. Volume and
// mute become the node's Props; a unit's stream is linked to that node and
// to no other (node.dont-reconnect: when the node goes, the stream is not
// moved elsewhere, least of all to a device that plays back into Pelorin).
//
// The node proxy is set and cleared by the mirror on the loop's thread;
// requests take the loop's lock and do nothing once the node is gone.
#include <cstdint>
#include <memory>
#include <string>

#include "NodeDescription.h"
#include "ServerDevice.h"

struct pw_node;

namespace pelorin::sim::pw {

class ServerConnection;

class MirroredDevice : public ServerDevice {
 public:
  MirroredDevice(ServerConnection& connection, std::string nodeName, NodeRole role);

  void requestVolume(float scalar) override;
  void requestMute(bool muted) override;
  std::unique_ptr<UnitStream> openStream(const UnitStreamRequest& request) override;

  // Loop thread (or its lock): the node's proxy, and how many channel
  // volumes it has; null once the node is gone.
  void setNode(pw_node* node, std::uint32_t channelVolumes);
  void setChannelVolumes(std::uint32_t count) { channelVolumes_ = count; }
  const std::string& nodeName() const { return nodeName_; }
  NodeRole role() const { return role_; }

 private:
  ServerConnection& connection_;
  const std::string nodeName_;
  const NodeRole role_;
  pw_node* node_ = nullptr;
  std::uint32_t channelVolumes_ = 0;
};

}  // namespace pelorin::sim::pw
