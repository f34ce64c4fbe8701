#pragma once
// The simulated audio system's table of objects: system-wide ids, the
// objects behind them, and the property listeners.
//
// Listeners are registered per object and address (selector, scope and
// element may be wildcards) together with the queue they must run on. A
// change is delivered as one call per listener with the changed addresses it
// matched, posted to its queue; a listener removed before that call runs is
// not called. Removal takes exactly the listener object that was registered
// on that object and address.
//
// Thread-safe. No lock is held while an object answers or a listener runs.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioObject.h"
#include "queue/MainQueue.h"

namespace pelorin::sim {

class AudioObjectTable {
 public:
  using Listener = std::function<void(AudioObjectID object, const std::vector<PropertyAddress>& changed)>;
  using ListenerRef = std::shared_ptr<const Listener>;

  // The first id handed out to objects other than the system object. Kept
  // well above the small ids drivers use for their own objects, so that a
  // driver-local id used by mistake finds nothing.
  static constexpr AudioObjectID kFirstDynamicId = 32;

  AudioObjectTable();
  ~AudioObjectTable();

  void setSystemObject(std::shared_ptr<AudioObject> object);
  AudioObjectID add(std::shared_ptr<AudioObject> object, FourCC objectClass);
  // Removing an object also drops the listeners registered on it.
  void remove(AudioObjectID id);
  std::shared_ptr<AudioObject> find(AudioObjectID id) const;
  bool contains(AudioObjectID id) const { return find(id) != nullptr; }
  FourCC classOf(AudioObjectID id) const;  // 0 when unknown
  // Ids of the objects of one class, in the order they appeared.
  std::vector<AudioObjectID> objectsOfClass(FourCC objectClass) const;

  Status addListener(AudioObjectID object, const PropertyAddress& address, MainQueue& queue, ListenerRef listener);
  Status removeListener(AudioObjectID object, const PropertyAddress& address, const ListenerRef& listener);
  std::size_t listenerCount() const;

  // Delivers a change of `object`'s properties at `changed` (any thread).
  void notify(AudioObjectID object, const std::vector<PropertyAddress>& changed);

  static bool matches(const PropertyAddress& registered, const PropertyAddress& changed);

 private:
  struct Entry {
    std::shared_ptr<AudioObject> object;
    FourCC objectClass;
  };
  struct Registration {
    AudioObjectID object;
    PropertyAddress address;
    MainQueue* queue;
    ListenerRef listener;
    std::shared_ptr<std::atomic<bool>> active;
  };

  mutable std::mutex mutex_;
  std::map<AudioObjectID, Entry> objects_;
  AudioObjectID nextId_ = kFirstDynamicId;
  std::vector<Registration> listeners_;
};

}  // namespace pelorin::sim
