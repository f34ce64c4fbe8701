/*
 * Draws a thousand identifiers and expects each to be non-nil, unseen so far and written in
 * upper-case version 4 form, while a default-constructed one is nil.
 */
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pelorin {

TEST(Uuid, GeneratesDistinctVersion4Identifiers) {
  std::set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const Uuid id = Uuid::generate();
    EXPECT_FALSE(id.isNil());
    EXPECT_TRUE(seen.insert(id).second);
    EXPECT_TRUE(std::regex_match(id.toString(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id.toString();
  }
  EXPECT_TRUE(Uuid{}.isNil());
}

}  // namespace pelorin
