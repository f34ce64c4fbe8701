// Without a ring folder from the environment the driver keeps its rings in
// a folder of the user's own, which it makes: "pelorin" in the session's
// runtime folder, else "/tmp/pelorin-<uid>". A folder there that is not
// private to the user is refused, not used. CTest runs this alone (resource
// lock "pelorin_rings": the "/tmp" folder is the machine's); to a program
// running on the machine as the same user it looks like one driver reload.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

namespace fs = std::filesystem;

class UserFolderTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ::unsetenv("PELORIN_RING_DIR");
    runtime_ = ringDir_ / "run";
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    DriverTest::TearDown();
  }
  fs::path folder() const { return runtime_ / "pelorin"; }

  // Both rings made in `at`: regular files of the full size, this user's
  // only, announced in the log.
  void expectRingsIn(const fs::path& at) {
    struct stat info{};
    ASSERT_EQ(::lstat(at.c_str(), &info), 0) << at;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << at;
    for (const char* name : {"pelorin_audio.shm", "pelorin_mic.shm"}) {
      ASSERT_EQ(::lstat((at / name).c_str(), &info), 0) << name;
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_size, 524320);
      EXPECT_EQ(info.st_uid, ::geteuid());
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(host_.logged("PelorinDriver: Shared memory created at " + (at / "pelorin_audio.shm").string()));
    EXPECT_TRUE(host_.logged("PelorinDriver: Mic shared memory created at " + (at / "pelorin_mic.shm").string()));
  }

  fs::path runtime_;
};

TEST_F(UserFolderTest, RingsLiveInAFolderMadeInTheSessionsRuntimeFolder) {
  const mode_t old = ::umask(0277);  // the folder is usable whatever the mask
  initialize();
  ::umask(old);
  expectRingsIn(folder());
}

TEST_F(UserFolderTest, WithoutARuntimeFolderRingsLiveInTmpUnderTheUserId) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const fs::path at = "/tmp/pelorin-" + std::to_string(::geteuid());
  const bool existed = fs::exists(at);
  initialize();
  expectRingsIn(at);
  if (!existed) fs::remove_all(at);
}

enum class Squat { LinkToAPrivateFolder, OpenToOthers, AnotherUsersFolder, AFile };

struct SquatCase {
  const char* name;
  Squat squat;
  const char* why;
};

class RefusedUserFolderTest : public UserFolderTest, public ::testing::WithParamInterface<SquatCase> {};

// Whatever holds the folder's place and is not a folder private to this
// user gets no rings: another user could read, replace or cut them there.
// The device still answers, with silence.
TEST_P(RefusedUserFolderTest, GetsNoRingsAndSaysWhy) {
  const SquatCase& c = GetParam();
  const fs::path elsewhere = ringDir_ / "elsewhere";
  switch (c.squat) {
    case Squat::LinkToAPrivateFolder:
      fs::create_directory(elsewhere);
      fs::permissions(elsewhere, fs::perms::owner_all);
      fs::create_directory_symlink(elsewhere, folder());
      break;
    case Squat::OpenToOthers:
      fs::create_directory(folder());
      fs::permissions(folder(), fs::perms::all);
      break;
    case Squat::AnotherUsersFolder:
      if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
      fs::create_directory(folder());
      fs::permissions(folder(), fs::perms::owner_all);
      ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
      break;
    case Squat::AFile: std::ofstream(folder()) << "x"; break;
  }
  initialize();

  EXPECT_TRUE(host_.logged("PelorinDriver: " + folder().string() + " cannot hold the rings: " + c.why));
  EXPECT_TRUE(host_.logged("PelorinDriver: Failed to create shared memory at " +
                           (folder() / "pelorin_audio.shm").string()));
  EXPECT_TRUE(host_.logged("PelorinDriver: Failed to create mic shared memory at " +
                           (folder() / "pelorin_mic.shm").string()));
  std::error_code error;
  for (const fs::path& place : {folder(), elsewhere})
    for (const char* name : {"pelorin_audio.shm", "pelorin_mic.shm"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(place / name, error))) << place / name;

  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  std::vector<float> buffer(1024, 0.5f);
  ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, buffer.data(), nullptr);
  ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, 512, nullptr, buffer.data(), nullptr);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0.0f), 1024);
  ASSERT_EQ(ops().StopIO(driver_, 2, 1), status::kNoError);
}

INSTANTIATE_TEST_SUITE_P(
    Squats, RefusedUserFolderTest,
    ::testing::Values(SquatCase{"LinkToAPrivateFolder", Squat::LinkToAPrivateFolder, "it is not a folder"},
                      SquatCase{"OpenToOthers", Squat::OpenToOthers, "its mode is not 0700"},
                      SquatCase{"AnotherUsersFolder", Squat::AnotherUsersFolder, "it belongs to another user"},
                      SquatCase{"AFile", Squat::AFile, "it is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin::driver::testing
