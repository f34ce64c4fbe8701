#pragma once
// An installed LV2 plug-in run as an effect unit, in process. A plug-in with
// two audio inputs and two audio outputs runs as one instance; one with a
// single input and output runs as one instance per channel; one with a
// single input and two outputs runs as one instance fed the mix of both
// channels. Control input ports are the unit's parameters (parameter id =
// port index), in Hz where the port's range is a fraction of the sample
// rate; atom ports get an empty event sequence, CV ports a silent buffer.
#include <lilv/lilv.h>

#include <expected>
#include <memory>
#include <string>

#include "EffectUnit.h"
#include "Lv2Features.h"
#include "Lv2PluginDescription.h"
#include "Lv2World.h"

namespace pelorin::units {

class Lv2EffectUnit : public EffectUnit {
 public:
  // Reads the plug-in's ports; fails when the URI is unknown or the plug-in
  // is no effect this host can run (see Lv2PluginDescription).
  static std::expected<std::unique_ptr<Lv2EffectUnit>, Status> create(std::shared_ptr<Lv2World> world,
                                                                      const std::string& uri);
  ~Lv2EffectUnit() override;

  std::vector<ParameterInfo> parameters() const override;
  Status setParameter(ParameterId id, Scope scope, std::uint32_t element, float value,
                      std::uint32_t bufferOffset = 0) override;
  std::expected<float, Status> parameter(ParameterId id) const override;

  const std::string& uri() const { return uri_; }
  std::size_t instanceCount() const { return instances_.size(); }
  Lv2AudioLayout layout() const { return description_.layout; }

 protected:
  Status allocate() override;
  void deallocate() override;
  Status process(const float* const* input, float* const* output, std::uint32_t frames,
                 const AudioTimeStamp& time) noexcept override;
  // Rate-relative controls still at their default move to the new default;
  // others keep their value in Hz, within the new range.
  void sampleRateChanged(double from, double to) override;

 private:
  struct Instance;

  Lv2EffectUnit(std::shared_ptr<Lv2World> world, std::string uri, Lv2PluginDescription description);
  const Lv2Port* controlInput(ParameterId id) const;
  void connectStatic(Instance& instance);
  void runInstance(Instance& instance, const float* const* in, float* const* out, std::uint32_t frames) noexcept;

  std::shared_ptr<Lv2World> world_;
  std::string uri_;
  Lv2PluginDescription description_;
  // Values set from the main thread, copied into each instance's control
  // slots at the start of a render.
  std::unique_ptr<std::atomic<float>[]> controlValues_;  // one per port index
  std::unique_ptr<Lv2Features> features_;
  LV2_URID sequenceUrid_ = 0, chunkUrid_ = 0;
  std::vector<std::unique_ptr<Instance>> instances_;
  // One-input plug-ins with two outputs: the mixed input, and where the
  // second output goes when the unit itself has one channel.
  std::vector<float> mixedInput_, spareOutput_;
};

}  // namespace pelorin::units
