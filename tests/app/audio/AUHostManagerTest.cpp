// The effect host over the fixture LV2 plug-ins (LV2_PATH points at them).
#include "AUHostManager.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "FakeEffectUnit.h"
#include "Lv2World.h"
#include "log/Logger.h"
#include "queue/ManualMainQueue.h"
#include "support/ManualBackground.h"

namespace pelorin::audio {
namespace {

using units::ComponentRegistry;
using units::EffectComponent;

using pelorin::test::ManualBackground;

// The list of plug-ins is read once, on the first call, and shared by the tests after that. The
// registry is allocated and not deleted, so a host holding a reference to it can be destroyed at
// any point up to the end of the process.
const ComponentRegistry& lv2Registry() {
  static ComponentRegistry* registry = [] {
    auto* r = new ComponentRegistry();
    ComponentRegistry::addLv2Plugins(*r);
    return r;
  }();
  return *registry;
}

// Looks the component up by its display name and returns a copy. An unknown name records a failure
// but does not stop the test: the caller carries on with a default component, so the first failure
// reported is the one to read.
EffectComponent component(const AUHostManager& host, const std::string& name) {
  for (const auto& c : host.availableComponents())
    if (c.name == name) return c;
  ADD_FAILURE() << "no component " << name;
  return {};
}

// Runs the host with both halves of a load under the test's control: `background` holds the
// instantiation and `queue` holds the answer until the test runs them. Both are declared before
// `host`, which is built from them, and so are destroyed after it.
class AUHostManagerTest : public ::testing::Test {
 protected:
  ManualMainQueue queue;
  ManualBackground background;
  AUHostManager host{lv2Registry(), queue, background.executor()};
  std::vector<AUHostManager::LoadResult> results;

  // Only starts the load. The answer reaches `results` once the background task and then the main
  // queue have run.
  void load(const std::string& name) {
    host.loadUnit(component(host, name), [this](AUHostManager::LoadResult r) { results.push_back(std::move(r)); });
  }
  // The order matters: the background task is what posts the answer, so running the queue first
  // would find nothing and leave the answer pending.
  void finishLoads() {
    background.runAll();
    queue.runPending();
  }
  // Fills both channels with a constant and lets the host process them in place. It returns the
  // last left sample and the first right one, so together the two values touch both ends of the
  // block. `n` must be at least 1, because `n - 1` is used as an index.
  std::pair<float, float> render(float l, float r, std::uint32_t n = 512) {
    std::vector<float> left(n, l), right(n, r);
    host.process(left.data(), right.data(), n);
    return {left[n - 1], right[0]};
  }
};

TEST_F(AUHostManagerTest, ListsInstalledEffectsOnceInTheCatalogsOrder) {
  std::vector<std::string> lilvOrder;
  for (const auto& p : units::Lv2World::load()->effects()) lilvOrder.push_back(p.name);
  std::vector<std::string> listed;
  for (const auto& c : host.availableComponents()) listed.push_back(c.name);
  EXPECT_EQ(listed, lilvOrder);
  EXPECT_EQ(component(host, "Test Stereo Gain").manufacturerName, "Pelorin Test Lab");

  // The registry is still empty when this host is created and gets its entry only afterwards, so a
  // host that read the registry on demand would list "Later" here.
  ComponentRegistry registry;
  AUHostManager fixed(registry, queue, background.executor());
  registry.add({{units::kEffectType, 1, 1}, "Later", "Test", "later"}, [] {
    return ComponentRegistry::UnitResult(std::make_unique<testing::FakeEffectUnit>());
  });
  EXPECT_TRUE(fixed.availableComponents().empty());  // taken once, at creation
  QSignalSpy changed(&fixed, &AUHostManager::availableComponentsChanged);
  // Replaces an empty list with an empty list: an equal value must not emit the signal.
  fixed.setAvailableComponents({});
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(AUHostManagerTest, LoadCompletesLaterOnTheMainQueueAndAppliesTheGain) {
  const auto logged = std::make_shared<log::CaptureSink>();
  log::setSink(logged);
  QSignalSpy loading(&host, &AUHostManager::isLoadingChanged);
  QSignalSpy units(&host, &AUHostManager::hostedUnitsChanged);
  // Walks one load through its two steps and looks at the state between them, where the background
  // work is done but nothing has been announced.
  load("Test Stereo Gain");
  EXPECT_TRUE(host.isLoading());
  background.runAll();
  EXPECT_TRUE(results.empty());  // instantiated, but the answer waits for the main queue
  queue.runPending();
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].has_value());
  EXPECT_EQ(results[0]->name, "Test Stereo Gain");
  EXPECT_EQ(results[0]->manufacturer, "Pelorin Test Lab");
  EXPECT_FALSE(results[0]->id.isNil());
  EXPECT_FALSE(host.isLoading());
  // One change to true when the load starts and one back to false when it completes.
  EXPECT_EQ(loading.count(), 2);
  EXPECT_EQ(units.count(), 1);
  log::setSink(nullptr);
  // Exactly one record: a successful load logs its own line and nothing else while the sink is
  // installed.
  ASSERT_EQ(logged->records().size(), 1u);
  EXPECT_EQ(logged->records()[0].message, "Loaded AU plugin: Test Stereo Gain");
  EXPECT_EQ(logged->records()[0].category, "AUHostManager");  // the class's own category
  ASSERT_EQ(host.unitCount(), 1);
  // 0.5 * 0.5 = 0.25 on the left and -1.0 * 0.5 = -0.5 on the right. Different inputs with
  // different signs would show swapped or mixed channels.
  EXPECT_EQ(render(0.5f, -1.0f), std::make_pair(0.25f, -0.5f));  // default gain 0.5

  // Changes the gain on the unit already in the chain, and the next block must use it: 0.5 * 3 =
  // 1.5 and -1.0 * 3 = -3.
  host.hostedUnits()[0].audioUnit->setParameter(0, units::Scope::global, 0, 3.0f);
  EXPECT_EQ(render(0.5f, -1.0f), std::make_pair(1.5f, -3.0f));
}

// Instantiating a plug-in can take long: it happens with the unit's
// initialisation in the background, and the main queue only appends.
TEST_F(AUHostManagerTest, TheUnitIsInitialisedInTheBackgroundAndHandedReadyToTheMainQueue) {
  ComponentRegistry registry;
  // Stays null until the factory runs. The unit itself is owned by the result handed to the host;
  // this pointer only looks at it.
  testing::FakeEffectUnit* made = nullptr;
  registry.add({{units::kEffectType, 1, 1}, "Fake", "Test", "fake"}, [&made] {
    auto unit = std::make_unique<testing::FakeEffectUnit>();
    made = unit.get();
    return ComponentRegistry::UnitResult(std::move(unit));
  });
  AUHostManager fake(registry, queue, background.executor());
  fake.loadUnit(component(fake, "Fake"), [this](AUHostManager::LoadResult r) { results.push_back(std::move(r)); });
  background.runAll();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isInitialized());  // before the main queue ran anything
  EXPECT_EQ(fake.unitCount(), 0);
  // A single queued call does all that is left: it adds the unit to the chain and delivers the
  // answer.
  EXPECT_EQ(queue.runPending(), 1u);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].has_value());
  EXPECT_EQ(fake.unitCount(), 1);
}

TEST_F(AUHostManagerTest, BypassSkipsAndRemovalEmptiesTheChain) {
  load("Test Stereo Gain");
  load("Test Mono Gain");
  finishLoads();
  ASSERT_EQ(host.unitCount(), 2);
  // 1.0 * 0.5 * 2.0 = 1.0, so both units ran. The bypass check below gives 0.5 because only the
  // unit at index 1, with its gain of 2.0, is skipped.
  EXPECT_EQ(render(1.0f, 1.0f), std::make_pair(1.0f, 1.0f));  // 0.5 then 2.0

  QSignalSpy units(&host, &AUHostManager::hostedUnitsChanged);
  host.toggleBypass(1);
  EXPECT_TRUE(host.hostedUnits()[1].bypass);
  EXPECT_TRUE(host.hostedUnits()[1].audioUnit->bypass());
  EXPECT_EQ(render(1.0f, 1.0f), std::make_pair(0.5f, 0.5f));
  // With two units the valid indexes are 0 and 1. One past the end and a negative one must be
  // ignored by both calls, without a signal, so the count below stays at the one valid toggle.
  for (int index : {2, -1}) {
    host.toggleBypass(index);
    host.removeUnit(index);
  }
  EXPECT_EQ(units.count(), 1);

  // A weak pointer observes the unit without keeping it alive, so it shows whether the host really
  // let go of it.
  std::weak_ptr<units::EffectUnit> first = host.hostedUnits()[0].audioUnit;
  host.removeUnit(0);
  EXPECT_EQ(host.unitCount(), 1);
  EXPECT_EQ(host.hostedUnits()[0].name, "Test Mono Gain");
  results.clear();  // the completion's copies keep units alive too
  EXPECT_TRUE(first.expired());  // no render pass ran: freed at once
  EXPECT_EQ(render(0.75f, 0.75f), std::make_pair(0.75f, 0.75f));  // still bypassed
}

// Covers two ways to fail: a listed plug-in that does not initialise, and a component the registry
// does not know. Each must reach both the signal and the completion, with its own status code, and
// add nothing to the chain.
TEST_F(AUHostManagerTest, FailedLoadsAreReportedAndLeaveTheChainAlone) {
  QSignalSpy failed(&host, &AUHostManager::loadFailed);
  load("Test Broken");  // instantiation of the plug-in fails: initialisation fails
  finishLoads();
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), "Test Broken");
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].has_value());
  EXPECT_EQ(results[0].error().domain, "AUHost");
  EXPECT_EQ(results[0].error().code, units::statusCode(units::Status::initializationFailed));
  EXPECT_EQ(host.unitCount(), 0);
  EXPECT_FALSE(host.isLoading());

  // Made up here rather than taken from the host's list, so no factory matches it and the load
  // ends before there is a unit to initialise.
  host.loadUnit({{units::kEffectType, 0, 0}, "Gone", "", "urn:gone"},
                [this](AUHostManager::LoadResult r) { results.push_back(std::move(r)); });
  finishLoads();
  EXPECT_EQ(results[1].error().description, "Failed to instantiate AU");
  EXPECT_EQ(results[1].error().code, units::statusCode(units::Status::componentNotFound));
  ASSERT_EQ(failed.count(), 2);
  EXPECT_EQ(failed.at(1).at(0).toString(), "Gone");

  load("Test Stereo Gain");  // a load that works announces no failure
  finishLoads();
  EXPECT_EQ(failed.count(), 2);
}

TEST_F(AUHostManagerTest, IsLoadingEndsWithTheFirstCompletion) {
  load("Test Stereo Gain");
  // Runs just the first load's background task by hand, then removes it so that `finishLoads()`
  // does not run it a second time.
  background.tasks.front()();
  background.tasks.pop_front();
  load("Test Mono Gain");  // still instantiating when the first answer arrives
  queue.runPending();
  // The flag does not count loads: the first answer clears it although the second load has not
  // been instantiated yet. That load still completes below and joins the chain.
  EXPECT_FALSE(host.isLoading());
  EXPECT_EQ(results.size(), 1u);
  finishLoads();
  EXPECT_EQ(host.unitCount(), 2);
}

TEST_F(AUHostManagerTest, AnswerForADestroyedManagerIsDropped) {
  auto doomed = std::make_unique<AUHostManager>(lv2Registry(), queue, background.executor());
  bool called = false;
  doomed->loadUnit(component(*doomed, "Test Stereo Gain"), [&](AUHostManager::LoadResult) { called = true; });
  background.runAll();
  // Destroyed at the awkward moment: the instantiation is done and its answer is waiting in the
  // queue. Running the queue must then neither touch the dead host nor call the completion.
  doomed.reset();
  queue.runPending();
  EXPECT_FALSE(called);
}

// No executor is passed here, so the host uses its own worker and the load really runs on another
// thread.
TEST(AUHostManagerWorker, DefaultWorkerLoadsInTheBackground) {
  ManualMainQueue queue;
  AUHostManager host(lv2Registry(), queue);
  bool loaded = false;
  host.loadUnit(component(host, "Test Mono Gain"), [&](AUHostManager::LoadResult r) { loaded = r.has_value(); });
  // Bounds the wait: if the worker never posts an answer, the test fails after ten seconds instead
  // of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (queue.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The completion runs here, on the test's thread, so `loaded` needs no locking.
  queue.runPending();
  EXPECT_TRUE(loaded);
}

}  // namespace
}  // namespace pelorin::audio
