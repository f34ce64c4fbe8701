#pragma once
// The engine's property listeners on the audio system: each is registered on
// the main queue and removed again exactly as registered (the same listener
// object on the same object and address), either one by one or all together
// when the set goes away, so no listener outlives its owner.
#include <functional>
#include <vector>

#include "hal/AudioSystem.h"
#include "queue/MainQueue.h"

namespace pelorin::audio {

class PropertyListenerSet {
 public:
  PropertyListenerSet(sim::AudioSystem& system, MainQueue& queue) : system_(system), queue_(queue) {}
  ~PropertyListenerSet();
  PropertyListenerSet(const PropertyListenerSet&) = delete;
  PropertyListenerSet& operator=(const PropertyListenerSet&) = delete;

  // The registered listener, or null with the status when the registration failed.
  sim::AudioObjectTable::ListenerRef add(sim::AudioObjectID object, const sim::PropertyAddress& address,
                                         std::function<void()> onChange, sim::Status* status = nullptr);
  void remove(sim::AudioObjectID object, const sim::PropertyAddress& address,
              const sim::AudioObjectTable::ListenerRef& listener);
  std::size_t size() const { return registrations_.size(); }

 private:
  struct Registration {
    sim::AudioObjectID object;
    sim::PropertyAddress address;
    sim::AudioObjectTable::ListenerRef listener;
  };
  sim::AudioSystem& system_;
  MainQueue& queue_;
  std::vector<Registration> registrations_;
};

}  // namespace pelorin::audio
