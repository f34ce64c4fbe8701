/*
 * Checks the table that gives audio objects their ids and passes property changes to listeners. A
 * listener is registered for an object, an address pattern and a queue; notify() matches the
 * changed addresses and leaves the call to that queue. Tests therefore run the manual queue by
 * hand and then read what a listener logged. Work done between notify() and runPending() shows how
 * removals affect deliveries already waiting.
 */
#include "AudioObjectTable.h"

#include <gtest/gtest.h>

#include "PropertyObject.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::sim {
namespace {

// Records each call as one entry, so a test can tell one call with two addresses from two calls.
// The listeners it makes capture `this`, so it must outlive their last call.
struct Calls {
  std::vector<std::pair<AudioObjectID, std::vector<PropertyAddress>>> log;
  // Makes a new shared object each time; two listeners from the same log are different
  // registrations to the table.
  AudioObjectTable::ListenerRef listener() {
    return std::make_shared<AudioObjectTable::Listener>(
        [this](AudioObjectID id, const std::vector<PropertyAddress>& a) { log.push_back({id, a}); });
  }
};

class AudioObjectTableTest : public ::testing::Test {
 protected:
  // Each test starts with one device in the table, so `device` is the first id handed out.
  AudioObjectTableTest() { device = table.add(std::make_shared<PropertyObject>(), objectclass::kDevice); }
  AudioObjectTable table;
  ManualMainQueue queue;
  AudioObjectID device;
};

TEST_F(AudioObjectTableTest, HandsOutIdsAboveDriverLocalIdsAndListsObjectsByClass) {
  const AudioObjectID stream = table.add(std::make_shared<PropertyObject>(), objectclass::kStream);
  const AudioObjectID second = table.add(std::make_shared<PropertyObject>(), objectclass::kDevice);
  EXPECT_GE(device, AudioObjectTable::kFirstDynamicId);
  EXPECT_EQ(table.objectsOfClass(objectclass::kDevice), (std::vector<AudioObjectID>{device, second}));
  EXPECT_EQ(table.classOf(stream), objectclass::kStream);
  table.remove(second);
  EXPECT_FALSE(table.contains(second));
  // Zero is the answer for an id the table no longer holds.
  EXPECT_EQ(table.classOf(second), 0u);
  // The highest id was just removed, yet the next one is still higher, so a stale id cannot come
  // to name a new object.
  EXPECT_EQ(table.add(std::make_shared<PropertyObject>(), objectclass::kDevice), second + 1);  // ids are not reused
}

// Selector, scope and element must each be equal or a wildcard. The last row puts the wildcards in
// the changed address, which must match a fully specified registration as well.
TEST_F(AudioObjectTableTest, MatchesSelectorScopeAndElementWithWildcardsOnEitherSide) {
  const PropertyAddress nsrtOut{fourcc("nsrt"), scope::kOutput, 0};
  const struct {
    PropertyAddress registered, changed;
    bool match;
  } cases[] = {
      {nsrtOut, nsrtOut, true},
      {nsrtOut, {fourcc("nsrt"), scope::kGlobal, 0}, false},
      {nsrtOut, {fourcc("nsrt"), scope::kOutput, 1}, false},
      {nsrtOut, {fourcc("lnam"), scope::kOutput, 0}, false},
      {{kWildcardSelector, scope::kOutput, 0}, nsrtOut, true},
      {{fourcc("nsrt"), scope::kWildcard, 0}, nsrtOut, true},
      {{fourcc("nsrt"), scope::kOutput, kWildcardElement}, {fourcc("nsrt"), scope::kOutput, 7}, true},
      {nsrtOut, {fourcc("nsrt"), scope::kWildcard, kWildcardElement}, true},
  };
  for (const auto& tc : cases) EXPECT_EQ(AudioObjectTable::matches(tc.registered, tc.changed), tc.match);
}

TEST_F(AudioObjectTableTest, DeliversMatchedAddressesOnTheListenersQueueOnly) {
  Calls calls;
  const PropertyAddress name{fourcc("lnam"), scope::kGlobal, 0};
  ASSERT_EQ(table.addListener(device, name, queue, calls.listener()), status::kOk);
  // Two addresses change but only the name is listened for, so the delivery must carry that one
  // alone.
  table.notify(device, {name, {fourcc("nsrt"), scope::kGlobal, 0}});
  // An id with no object behind it is ignored and adds no call.
  table.notify(device + 1000, {name});
  EXPECT_TRUE(calls.log.empty());  // nothing runs before the queue does
  queue.runPending();
  ASSERT_EQ(calls.log.size(), 1u);
  EXPECT_EQ(calls.log[0].first, device);
  EXPECT_EQ(calls.log[0].second, std::vector<PropertyAddress>{name});
}

TEST_F(AudioObjectTableTest, RemovesExactlyTheRegisteredListenerOnItsObjectAndAddress) {
  Calls a, b;
  const PropertyAddress name{fourcc("lnam"), scope::kGlobal, 0};
  const auto listenerA = a.listener();
  const auto listenerB = b.listener();
  const AudioObjectID other = table.add(std::make_shared<PropertyObject>(), objectclass::kDevice);
  table.addListener(device, name, queue, listenerA);
  table.addListener(device, name, queue, listenerB);
  table.addListener(other, name, queue, listenerA);

  EXPECT_EQ(table.removeListener(device, {fourcc("nsrt"), scope::kGlobal, 0}, listenerA), status::kIllegalOperation);
  // a.listener() builds a new object with the same behaviour; removal goes by identity, so a
  // caller must keep the reference it registered.
  EXPECT_EQ(table.removeListener(device, name, a.listener()), status::kIllegalOperation);  // an equal copy is not it
  EXPECT_EQ(table.removeListener(device, name, listenerA), status::kOk);
  EXPECT_EQ(table.removeListener(device, name, listenerA), status::kIllegalOperation);
  EXPECT_EQ(table.removeListener(12345, name, listenerA), status::kBadObject);
  // Three were added and one removed; the refused removals left the count alone.
  EXPECT_EQ(table.listenerCount(), 2u);

  table.notify(device, {name});
  table.notify(other, {name});
  queue.runPending();
  EXPECT_EQ(a.log.size(), 1u);  // only through `other`
  EXPECT_EQ(a.log[0].first, other);
  EXPECT_EQ(b.log.size(), 1u);
}

TEST_F(AudioObjectTableTest, AListenerRemovedBeforeItsTurnIsNotCalledAndObjectsTakeTheirListenersAlong) {
  Calls calls;
  const PropertyAddress name{fourcc("lnam"), scope::kGlobal, 0};
  const auto listener = calls.listener();
  table.addListener(device, name, queue, listener);
  table.notify(device, {name});
  // The delivery is already waiting, so the registration has to be checked again when the queue
  // runs.
  table.removeListener(device, name, listener);
  queue.runPending();
  EXPECT_TRUE(calls.log.empty());

  table.addListener(device, name, queue, listener);
  table.notify(device, {name});
  // Removing the object also drops its listeners, including one whose delivery is still waiting.
  table.remove(device);
  queue.runPending();
  EXPECT_TRUE(calls.log.empty());
  EXPECT_EQ(table.listenerCount(), 0u);
  EXPECT_EQ(table.addListener(device, name, queue, listener), status::kBadObject);
  // The null listener is what gets reported, whatever the object id.
  EXPECT_EQ(table.addListener(kSystemObject + 5000, name, queue, nullptr), status::kParamError);
}

}  // namespace
}  // namespace pelorin::sim
