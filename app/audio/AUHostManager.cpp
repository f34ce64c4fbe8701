/*
 * Loads effect units and hands them to the render thread as snapshots. A load has two halves: the
 * background half instantiates and configures the unit, the main-queue half records it in
 * hostedUnits_, the editable list. A load, a removal and a bypass switch each end in
 * rebuildSnapshot(), which publishes a fresh copy to chain_ and then polls until old copies can be
 * released. Deferred work holds alive_ weakly and gives up once the manager is gone.
 */
#include "AUHostManager.h"

#include <chrono>

#include "SerialWorker.h"
#include "log/Logger.h"

namespace pelorin::audio {

namespace {
// Built on first use. configure() may ask for it in the background while the main thread does too;
// C++ makes this initialisation thread-safe.
const log::Logger& logger() {
  static const log::Logger instance("AUHostManager");
  return instance;
}
}  // namespace

using units::Status;

AUHostManager::AUHostManager(const units::ComponentRegistry& registry, MainQueue& queue, Executor background,
                             QObject* parent)
    : QObject(parent),
      registry_(registry),
      queue_(queue),
      availableComponents_(registry.components({units::kEffectType, 0, 0})),
      background_(std::move(background)) {
  if (!background_) {
    worker_ = std::make_unique<SerialWorker>();
    // The closure holds a bare pointer, so worker_ must stay in place for as long as background_
    // can be called.
    background_ = [worker = worker_.get()](std::function<void()> task) { worker->post(std::move(task)); };
  }
}

// alive_ is still held while this body runs, so a load under way may yet call configure(). Ending
// the worker before the members are destroyed keeps chain_ there for it.
AUHostManager::~AUHostManager() {
  worker_.reset();  // a load still running finishes first; its answer finds the manager gone
  if (retryTimer_) queue_.cancel(retryTimer_);
}

void AUHostManager::setAvailableComponents(std::vector<units::EffectComponent> components) {
  // Compared first, because the move below empties the argument.
  const bool same = components == availableComponents_;
  availableComponents_ = std::move(components);
  if (!same) Q_EMIT availableComponentsChanged();
}

void AUHostManager::setLoading(bool loading) {
  if (loading == isLoading_) return;
  isLoading_ = loading;
  Q_EMIT isLoadingChanged();
}

void AUHostManager::loadUnit(const units::EffectComponent& component, Completion completion) {
  setLoading(true);
  std::weak_ptr<int> alive = alive_;
  // Opening the plug-in and initialising it (where it instantiates) can take
  // long: both happen here, and the main queue gets a unit ready to run.
  background_([this, alive, component, completion = std::move(completion), &registry = registry_, &queue = queue_] {
    // Held by shared_ptr so that the closure posted below can be copied, as std::function demands,
    // and finishLoad() can still move the result out.
    auto result = std::make_shared<units::ComponentRegistry::UnitResult>(registry.instantiate(component));
    Status status = Status::ok;
    // Three conditions: instantiation gave no error, its pointer is not null, and the manager
    // whose chain_ configure() uses still exists.
    if (*result && **result && !alive.expired()) status = configure(***result);
    queue.post([this, alive, component, completion, result, status] {
      if (alive.expired()) return;
      finishLoad(component, std::move(*result), status, completion);
    });
  });
}

void AUHostManager::finishLoad(const units::EffectComponent& component, units::ComponentRegistry::UnitResult result,
                               Status status, const Completion& completion) {
  setLoading(false);
  // The completion may destroy the manager, so alive_ is looked at again before the signal is
  // emitted.
  const auto fail = [&](HostError error) {
    std::weak_ptr<int> alive = alive_;
    completion(std::unexpected(std::move(error)));
    if (!alive.expired()) Q_EMIT loadFailed(QString::fromStdString(component.name));
  };
  if (!result || !*result) {
    // An error brings its own status code; a success that holds a null unit has none and is
    // reported as -1.
    const int code = result ? -1 : units::statusCode(result.error());
    fail(HostError{"AUHost", code, "Failed to instantiate AU"});
    return;
  }
  std::shared_ptr<units::EffectUnit> unit = std::move(*result);
  if (status != Status::ok) {
    // A unit that cannot run is not put in the chain, so the failure is
    // reported instead of a unit that silently passes audio through.
    fail(HostError{"AUHost", units::statusCode(status), "Failed to initialize AU"});
    return;
  }
  HostedAudioUnit record{Uuid::generate(), component.name, component.manufacturerName, std::move(unit), false};
  // The list takes a copy and the completion the original; both share one unit.
  hostedUnits_.push_back(record);
  Q_EMIT hostedUnitsChanged();
  rebuildSnapshot();
  logger().info("Loaded AU plugin: %s", component.name.c_str());
  completion(std::move(record));
}

Status AUHostManager::configure(units::EffectUnit& unit) {
  const Status status = chain_.configure(unit);
  if (status != Status::ok) logger().error("AudioUnitInitialize failed: %d", units::statusCode(status));
  return status;
}

void AUHostManager::removeUnit(int index) {
  if (index < 0 || index >= unitCount()) return;
  hostedUnits_.erase(hostedUnits_.begin() + index);
  Q_EMIT hostedUnitsChanged();
  rebuildSnapshot();
}

void AUHostManager::toggleBypass(int index) {
  if (index < 0 || index >= unitCount()) return;
  HostedAudioUnit& record = hostedUnits_[static_cast<std::size_t>(index)];
  record.bypass = !record.bypass;
  Q_EMIT hostedUnitsChanged();
  record.audioUnit->setBypass(record.bypass);
  rebuildSnapshot();
}

void AUHostManager::rebuildSnapshot() {
  std::vector<EffectChain::Entry> entries;
  entries.reserve(hostedUnits_.size());
  // Entries share ownership, so a unit erased from hostedUnits_ lives on while a snapshot still
  // names it.
  for (const HostedAudioUnit& record : hostedUnits_) entries.push_back({record.audioUnit, record.bypass});
  chain_.publish(std::move(entries));
  collectRetired();
}

// A render pass still running the old snapshot keeps its units alive; look
// again shortly until it has finished.
void AUHostManager::collectRetired() {
  // Zero means nothing waits for release. If a retry is already pending it will look again, so
  // quick successive edits do not pile up timers.
  if (chain_.collectRetired() == 0 || retryTimer_) return;
  std::weak_ptr<int> alive = alive_;
  retryTimer_ = queue_.postAfter(std::chrono::milliseconds(5), [this, alive] {
    if (alive.expired()) return;
    // Cleared first, or the call below would take this fired timer for a pending one and stop
    // polling.
    retryTimer_ = 0;
    collectRetired();
  });
}

}  // namespace pelorin::audio
