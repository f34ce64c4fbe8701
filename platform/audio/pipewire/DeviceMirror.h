#pragma once
// The server's sink and source nodes as the audio system's hardware: a
// device is added when its node appears and removed when it goes, its name,
// rate, volume and mute follow the node, and the system's default roles
// follow the server's default metadata ("default.audio.sink" and
// "default.audio.source"). Setting a role sets the server's configured
// default ("default.configured.audio.sink"), which the session manager
// keeps and follows.
//
// Runs on the connection's loop thread; requestDefault() takes its lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AudioTypes.h"
#include "MirroredDevice.h"
#include "NodeDescription.h"
#include "SpaPods.h"

struct pw_metadata;
struct spa_pod;
struct pw_node_events;
struct pw_metadata_events;

namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::sim::pw {

class ServerConnection;

class DeviceMirror {
 public:
  // `ownNode` says which nodes are this program's own (published devices),
  // never mirrored; `ownDevice` finds the system device published under a
  // node name, for the default roles.
  DeviceMirror(ServerConnection& connection, AudioSystem& system, std::function<bool(const std::string&)> ownNode,
               std::function<AudioObjectID(const std::string&)> ownDevice);
  ~DeviceMirror();
  DeviceMirror(const DeviceMirror&) = delete;
  DeviceMirror& operator=(const DeviceMirror&) = delete;

  void globalAdded(std::uint32_t id, const std::string& type, std::uint32_t version, const PropertyMap& props);
  void globalRemoved(std::uint32_t id);
  // Removes every device and forgets the server's objects.
  void clear();
  // The defaults again, after this program published or withdrew a device.
  void resolveDefaults();

  // Any thread: makes the node the server's configured default.
  void requestDefault(FourCC direction, const std::string& nodeName);
  // The node name of a mirrored device (empty when it is not one).
  std::string nodeNameOf(AudioObjectID device) const;
  GraphClock clock() const { return clock_; }

 private:
  struct Node;
  struct Metadata;
  static const pw_node_events& nodeEvents();
  static const pw_metadata_events& metadataEvents();

  void addNode(std::uint32_t id, const PropertyMap& props);
  void announce(Node& node);
  void nodeInfo(Node& node, const PropertyMap& props);
  void nodeParam(Node& node, std::uint32_t paramId, const spa_pod* param);
  void applyRate(Node& node);
  void addMetadata(std::uint32_t id, const std::string& name);
  void metadataProperty(Metadata& metadata, const char* key, const char* value);
  void settingsChanged(const char* key, const char* value);
  AudioObjectID deviceNamed(const std::string& nodeName) const;
  const PropertyMap& deviceProps(const PropertyMap& node) const;

  ServerConnection& connection_;
  AudioSystem& system_;
  std::function<bool(const std::string&)> ownNode_;
  std::function<AudioObjectID(const std::string&)> ownDevice_;
  std::map<std::uint32_t, std::unique_ptr<Node>> nodes_;
  std::map<std::uint32_t, PropertyMap> devices_;  // the server's Device objects
  std::map<std::uint32_t, std::unique_ptr<Metadata>> metadata_;
  Metadata* defaults_ = nullptr;
  GraphClock clock_;
  double forcedRate_ = 0;
  std::uint32_t forcedQuantum_ = 0;
  std::string defaultSink_;
  std::string defaultSource_;
};

}  // namespace pelorin::sim::pw
