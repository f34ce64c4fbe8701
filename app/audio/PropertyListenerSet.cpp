/*
 * Keeps a record of each listener the audio system accepted, so that the destructor can undo the
 * registrations still held. The system and the queue are held by reference and must outlive the
 * set.
 */
#include "PropertyListenerSet.h"

namespace pelorin::audio {

PropertyListenerSet::~PropertyListenerSet() {
  for (const Registration& r : registrations_) system_.removePropertyListener(r.object, r.address, r.listener);
}

sim::AudioObjectTable::ListenerRef PropertyListenerSet::add(sim::AudioObjectID object,
                                                            const sim::PropertyAddress& address,
                                                            std::function<void()> onChange, sim::Status* status) {
  // Each call makes a new listener object, so two registrations on the same object and address
  // stay distinct and can be removed separately.
  auto listener = std::make_shared<const sim::AudioObjectTable::Listener>(
      [onChange = std::move(onChange)](sim::AudioObjectID, const std::vector<sim::PropertyAddress>&) { onChange(); });
  const sim::Status s = system_.addPropertyListener(object, address, queue_, listener);
  if (status) *status = s;
  // A refused listener is not recorded, so the destructor never tries to remove it.
  if (s != sim::status::kOk) return nullptr;
  registrations_.push_back({object, address, listener});
  return listener;
}

void PropertyListenerSet::remove(sim::AudioObjectID object, const sim::PropertyAddress& address,
                                 const sim::AudioObjectTable::ListenerRef& listener) {
  if (!listener) return;
  system_.removePropertyListener(object, address, listener);
  std::erase_if(registrations_, [&](const Registration& r) {
    return r.listener == listener && r.object == object && r.address == address;
  });
}

}  // namespace pelorin::audio
