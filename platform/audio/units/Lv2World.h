#pragma once
// The installed LV2 plug-ins, found by lilv in its standard folders (or the
// folders LV2_PATH names), and the effects among them that this host can
// run. lilv is not thread-safe: every use of the world and its plug-in
// descriptions happens under lock(). Running an instance does not touch the
// world and needs no lock.
#include <lilv/lilv.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelorin::units {

// The text of a node that lilv hands to the caller, which is then freed;
// empty for a null node.
std::string takeNodeText(LilvNode* node);

class Lv2World {
 public:
  struct PluginInfo {
    std::string uri;
    std::string name;
    std::string manufacturer;  // the plug-in's project name, else its author
  };

  // Nodes for the classes and properties the host asks about.
  struct Uris {
    LilvNode* audioPort;
    LilvNode* controlPort;
    LilvNode* cvPort;
    LilvNode* atomPort;
    LilvNode* inputPort;
    LilvNode* outputPort;
    LilvNode* connectionOptional;
    LilvNode* doapName;
    LilvNode* toggled;
    LilvNode* integer;
    LilvNode* enumeration;
    LilvNode* sampleRate;
    LilvNode* logarithmic;
    LilvNode* unit;
    LilvNode* unitSymbol;
    LilvNode* rdfType;
  };

  // Loads every bundle lilv can find. Never fails: no plug-ins is an empty list.
  static std::shared_ptr<Lv2World> load();
  ~Lv2World();
  Lv2World(const Lv2World&) = delete;
  Lv2World& operator=(const Lv2World&) = delete;

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  // Every plug-in this host can run as an effect (see Lv2PluginDescription),
  // in lilv's order. Takes the lock.
  std::vector<PluginInfo> effects();

  // Under lock(): the plug-in with that URI, or null.
  const LilvPlugin* find(const std::string& uri);
  LilvWorld* world() { return world_; }
  const Uris& uris() const { return uris_; }

 private:
  Lv2World();
  std::string manufacturer(const LilvPlugin* plugin);

  std::mutex mutex_;
  LilvWorld* world_ = nullptr;
  Uris uris_{};
};

}  // namespace pelorin::units
