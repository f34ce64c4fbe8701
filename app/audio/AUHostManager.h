#pragma once
// The chain of installed effect units on the output path. On the main thread
// it lists the installed effects (once), loads a chosen one and configures it
// for the render format in the background (the plug-in is instantiated
// there), then appends the ready unit on the main queue; the effect-chain panel
// removes units and switches their bypass. The render path calls process()
// on its real-time thread after the reverb and before volume and balance.
#include <QObject>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "ComponentRegistry.h"
#include "EffectChain.h"
#include "EffectChainStage.h"
#include "HostedAudioUnit.h"
#include "queue/MainQueue.h"

namespace pelorin::audio {

class SerialWorker;

class AUHostManager : public QObject, public EffectChainStage {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(int unitCount READ unitCount NOTIFY hostedUnitsChanged)

 public:
  static constexpr std::uint32_t maxFrames = EffectChain::kMaxFrames;
  static constexpr std::uint32_t channelCount = EffectChain::kChannels;
  static constexpr double sampleRate = EffectChain::kSampleRate;

  using LoadResult = std::expected<HostedAudioUnit, HostError>;
  using Completion = std::function<void(LoadResult)>;
  // Runs a task off the main thread; by default a worker of the manager's own.
  using Executor = std::function<void(std::function<void()>)>;

  AUHostManager(const units::ComponentRegistry& registry, MainQueue& queue, Executor background = {},
                QObject* parent = nullptr);
  ~AUHostManager() override;  // the render path no longer calls process()

  const std::vector<HostedAudioUnit>& hostedUnits() const { return hostedUnits_; }
  int unitCount() const { return static_cast<int>(hostedUnits_.size()); }
  const std::vector<units::EffectComponent>& availableComponents() const { return availableComponents_; }
  void setAvailableComponents(std::vector<units::EffectComponent> components);
  bool isLoading() const { return isLoading_; }

  // Instantiates `component` in the background; `completion` runs later on
  // the main queue with the new unit or the error, unless the manager is gone.
  void loadUnit(const units::EffectComponent& component, Completion completion);
  // Invalid indices (negative, or not below the chain length) are ignored.
  void removeUnit(int index);
  void toggleBypass(int index);

  // Render thread: runs the chain in place over the first 4096 frames.
  void process(float* left, float* right, std::uint32_t frames) noexcept override {
    chain_.process(left, right, frames);
  }

 Q_SIGNALS:
  void hostedUnitsChanged();
  void availableComponentsChanged();
  void isLoadingChanged();
  // A load ended without a unit (after its completion ran).
  void loadFailed(const QString& name);

 private:
  void setLoading(bool loading);
  // Main thread: `status` is what configuring the unit in the background gave.
  void finishLoad(const units::EffectComponent& component, units::ComponentRegistry::UnitResult result,
                  units::Status status, const Completion& completion);
  // Background: formats, the input callback and initialisation.
  units::Status configure(units::EffectUnit& unit);
  void rebuildSnapshot();
  void collectRetired();

  const units::ComponentRegistry& registry_;
  MainQueue& queue_;
  std::vector<HostedAudioUnit> hostedUnits_;
  std::vector<units::EffectComponent> availableComponents_;
  bool isLoading_ = false;
  EffectChain chain_;
  MainQueue::TimerId retryTimer_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // pending work holds it weakly
  std::unique_ptr<SerialWorker> worker_;
  Executor background_;
};

}  // namespace pelorin::audio
