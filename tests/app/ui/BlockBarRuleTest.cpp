// The level meter's colour rule, block by block.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BlockBarRule.h"

namespace pelorin::ui {
namespace {

// One character per block: '#' lit, '.' empty, '!' limit.
std::string looks(int blocks, double fraction, std::optional<double> limit) {
  std::string out;
  for (int i = 0; i < blocks; ++i) {
    switch (blockLook(i, blocks, fraction, limit)) {
      case BlockLook::lit: out += '#'; break;
      case BlockLook::empty: out += '.'; break;
      case BlockLook::limit: out += '!'; break;
    }
  }
  return out;
}

TEST(BlockBarRule, Table) {
  struct Case {
    int blocks;
    double fraction;
    std::optional<double> limit;
    const char* expected;
  };
  const Case cases[] = {
      {16, 0.5, std::nullopt, "########........"},
      {16, 0.5, 0.75, "########...!!..."},   // limit between two centres marks both
      {16, 0.5, 0.5, "########!......."},    // block 7 lit hides its mark; block 8 still marked
      {16, 0.0, std::nullopt, "................"},
      {16, 1.0, std::nullopt, "################"},
      {16, 1.7, 0.2, "################"},
      {4, 0.125, std::nullopt, "#..."},      // exactly at the first centre lights it
      {4, 0.124, std::nullopt, "...."},
      {0, 0.5, 0.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(looks(c.blocks, c.fraction, c.limit), c.expected);
  }
}

TEST(BlockBarRule, OutlineOnlyOnEmptyBlocks) {
  EXPECT_EQ(blockOutlineWidth(BlockLook::empty), 1);
  EXPECT_EQ(blockOutlineWidth(BlockLook::lit), 0);
  EXPECT_EQ(blockOutlineWidth(BlockLook::limit), 0);
  BlockBarRule rule;
  EXPECT_EQ(rule.look(11, 16, 0.5, 0.75), BlockBarRule::Limit);
  EXPECT_EQ(rule.look(11, 16, 0.5, std::nan("")), BlockBarRule::Empty);
}

}  // namespace
}  // namespace pelorin::ui
