#pragma once
// One effect unit in the chain, as the effect-chain panel lists it. The
// record keeps the unit alive; the chain's render snapshot holds it too
// until no render pass can still use it.
#include <memory>
#include <string>

#include "EffectUnit.h"
#include "core/Uuid.h"

namespace pelorin::audio {

struct HostedAudioUnit {
  Uuid id;  // new for each load
  std::string name;
  std::string manufacturer;
  std::shared_ptr<units::EffectUnit> audioUnit;
  bool bypass = false;
};

// Why a load failed: the error handed to the picker.
struct HostError {
  std::string domain;
  int code = 0;
  std::string description;
};

}  // namespace pelorin::audio
