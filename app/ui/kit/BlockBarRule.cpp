/*
 * Chooses a meter block's look by comparing its centre with the level and the limit, and exposes
 * that choice to QML.
 */
#include "BlockBarRule.h"

#include <cmath>

namespace pelorin::ui {

BlockLook blockLook(int index, int blocks, double fraction, std::optional<double> limitFraction) {
  if (blocks <= 0) return BlockLook::empty;
  const double n = blocks;
  const double centre = (index + 0.5) / n;
  // With 10 blocks and a limit of 0.72, block 7 (centre 0.75, half-width 0.05) is marked until the
  // level reaches 0.75, then lights.
  if (limitFraction && std::abs(centre - *limitFraction) <= 0.5 / n && centre > fraction) return BlockLook::limit;
  return fraction >= centre ? BlockLook::lit : BlockLook::empty;
}

int BlockBarRule::look(int index, int blocks, double fraction, double limitFraction) const {
  const std::optional<double> limit = std::isnan(limitFraction) ? std::nullopt : std::optional(limitFraction);
  switch (blockLook(index, blocks, fraction, limit)) {
    case BlockLook::lit: return Lit;
    case BlockLook::empty: return Empty;
    case BlockLook::limit: return Limit;
  }
  return Empty;
}

}  // namespace pelorin::ui
