/*
 * Maps object IDs to live audio objects and delivers property changes to the listeners registered
 * on them. mutex_ guards both the objects and the registrations. notify() copies what it needs
 * under the lock and posts the calls to each listener's queue after releasing it. Every
 * registration shares an atomic flag with its posted calls; removing the listener, its object or
 * the table clears the flag, so calls still waiting in a queue do nothing.
 */
#include "AudioObjectTable.h"

#include <algorithm>

namespace pelorin::sim {

AudioObjectTable::AudioObjectTable() = default;

AudioObjectTable::~AudioObjectTable() {
  std::lock_guard lock(mutex_);
  for (auto& r : listeners_) r.active->store(false);
}

void AudioObjectTable::setSystemObject(std::shared_ptr<AudioObject> object) {
  std::lock_guard lock(mutex_);
  objects_[kSystemObject] = Entry{std::move(object), objectclass::kSystem};
}

// IDs come from a counter that remove() does not turn back, so a stale ID does not soon name a
// newer object.
AudioObjectID AudioObjectTable::add(std::shared_ptr<AudioObject> object, FourCC objectClass) {
  std::lock_guard lock(mutex_);
  const AudioObjectID id = nextId_++;
  objects_[id] = Entry{std::move(object), objectClass};
  return id;
}

void AudioObjectTable::remove(AudioObjectID id) {
  // Must be declared before the lock: locals are destroyed in reverse order, so swapping the two
  // would run the object's destructor with mutex_ held.
  std::shared_ptr<AudioObject> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(id);
  if (it == objects_.end()) return;
  removed = std::move(it->second.object);
  objects_.erase(it);
  std::erase_if(listeners_, [id](const Registration& r) {
    if (r.object != id) return false;
    r.active->store(false);
    return true;
  });
}

// The caller shares ownership, so the object stays alive while in use even if remove() runs
// meanwhile.
std::shared_ptr<AudioObject> AudioObjectTable::find(AudioObjectID id) const {
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.object;
}

FourCC AudioObjectTable::classOf(AudioObjectID id) const {
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(id);
  return it == objects_.end() ? 0 : it->second.objectClass;
}

std::vector<AudioObjectID> AudioObjectTable::objectsOfClass(FourCC objectClass) const {
  std::lock_guard lock(mutex_);
  std::vector<AudioObjectID> ids;
  for (const auto& [id, entry] : objects_)
    if (entry.objectClass == objectClass) ids.push_back(id);
  return ids;
}

// Duplicates are kept: a listener added twice is called twice per change and needs two removals.
// The queue is held by pointer and must outlive the registration.
Status AudioObjectTable::addListener(AudioObjectID object, const PropertyAddress& address, MainQueue& queue,
                                     ListenerRef listener) {
  if (!listener || !*listener) return status::kParamError;
  std::lock_guard lock(mutex_);
  if (!objects_.contains(object)) return status::kBadObject;
  listeners_.push_back({object, address, &queue, std::move(listener), std::make_shared<std::atomic<bool>>(true)});
  return status::kOk;
}

Status AudioObjectTable::removeListener(AudioObjectID object, const PropertyAddress& address,
                                        const ListenerRef& listener) {
  std::lock_guard lock(mutex_);
  // The address must equal the registered one; wildcards are not expanded here as they are in
  // matches().
  const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Registration& r) {
    return r.object == object && r.address == address && r.listener == listener;
  });
  if (it == listeners_.end()) return objects_.contains(object) ? status::kIllegalOperation : status::kBadObject;
  it->active->store(false);
  listeners_.erase(it);
  return status::kOk;
}

std::size_t AudioObjectTable::listenerCount() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

// A wildcard on either side matches, so a change announced for all scopes also reaches a listener
// on a single scope.
bool AudioObjectTable::matches(const PropertyAddress& registered, const PropertyAddress& changed) {
  auto same = [](std::uint32_t a, std::uint32_t b, std::uint32_t wildcard) {
    return a == b || a == wildcard || b == wildcard;
  };
  return same(registered.selector, changed.selector, kWildcardSelector) &&
         same(registered.scope, changed.scope, scope::kWildcard) &&
         same(registered.element, changed.element, kWildcardElement);
}

// Each registration gets one call with all its matching addresses: if two of three changes match,
// the listener runs once with those two.
void AudioObjectTable::notify(AudioObjectID object, const std::vector<PropertyAddress>& changed) {
  struct Delivery {
    MainQueue* queue;
    ListenerRef listener;
    std::shared_ptr<std::atomic<bool>> active;
    std::vector<PropertyAddress> addresses;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    for (const Registration& r : listeners_) {
      if (r.object != object) continue;
      std::vector<PropertyAddress> matched;
      for (const PropertyAddress& a : changed)
        if (matches(r.address, a)) matched.push_back(a);
      if (!matched.empty()) deliveries.push_back({r.queue, r.listener, r.active, std::move(matched)});
    }
  }
  for (Delivery& d : deliveries) {
    d.queue->post([object, listener = d.listener, active = d.active, addresses = std::move(d.addresses)] {
      // Tested when the queue runs the call, not when it is posted, so a removal in between takes
      // effect.
      if (active->load()) (*listener)(object, addresses);
    });
  }
}

}  // namespace pelorin::sim
