// Without a ring folder from the environment the driver uses the fixed
// "/tmp" paths the program opens. CTest runs this alone (resource lock
// "pelorin_rings"); to a program running on the machine it looks like one
// driver reload.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

class FixedPathTest : public DriverTest {};

TEST_F(FixedPathTest, RingsLiveAtTheFixedTmpPaths) {
  ::unsetenv("PELORIN_RING_DIR");
  initialize();
  for (const char* path : {"/tmp/pelorin_audio.shm", "/tmp/pelorin_mic.shm"}) {
    struct stat info{};
    ASSERT_EQ(::lstat(path, &info), 0) << path;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 524320);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
  }
  EXPECT_TRUE(host_.logged("PelorinDriver: Shared memory created at /tmp/pelorin_audio.shm"));
  EXPECT_TRUE(host_.logged("PelorinDriver: Mic shared memory created at /tmp/pelorin_mic.shm"));
}

}  // namespace
}  // namespace pelorin::driver::testing
