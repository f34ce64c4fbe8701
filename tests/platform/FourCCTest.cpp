/*
 * Checks that four characters pack with the first one in the highest byte, and that codes print as
 * text or as signed numbers.
 */
#include "core/FourCC.h"

#include <gtest/gtest.h>

namespace pelorin {

TEST(FourCC, PacksBigEndianLikeACharacterLiteral) {
  static_assert(fourcc("dOut") == 0x644F7574);
  EXPECT_EQ(fourcc("glob"), 0x676C6F62u);
  EXPECT_EQ(fourcc("!obj"), 0x216F626Au);
}

TEST(FourCC, PrintsCodesAndFallsBackToNumbers) {
  EXPECT_EQ(fourccToString(fourcc("nsrt")), "nsrt");
  EXPECT_EQ(fourccToString(0), "0");
  EXPECT_EQ(fourccToString(static_cast<FourCC>(-50)), "-50");
}

}  // namespace pelorin
