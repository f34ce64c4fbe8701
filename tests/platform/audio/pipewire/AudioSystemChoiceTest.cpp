// Which audio system the program runs on, and what the log says of it:
// forced either way by PELORIN_AUDIO_SYSTEM, the simulated machine when
// PELORIN_AUDIO_CONFIG names one, the session's PipeWire server when one
// answers, and without a server the simulated system with the reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "AudioSystemChoice.h"
#include "support/ScratchFolder.h"

namespace pelorin::sim::pw {
namespace {

class AudioSystemChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A session whose runtime folder holds no server.
    ::setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
    ::setenv("PIPEWIRE_RUNTIME_DIR", scratch.path().c_str(), 1);
    ::unsetenv("PIPEWIRE_REMOTE");
    ::unsetenv("PELORIN_AUDIO_SYSTEM");
    ::unsetenv("PELORIN_AUDIO_CONFIG");
  }
  testing::ScratchFolder scratch;
};

TEST_F(AudioSystemChoiceTest, WithoutAServerItIsTheSimulatedSystemAndTheLogSaysWhy) {
  const auto choice = chooseAudioSystem({}, 0.5);
  ASSERT_TRUE(choice) << choice.error();
  EXPECT_EQ(choice->server, nullptr);
  EXPECT_EQ(choice->logLine.rfind("Audio system: simulated (no PipeWire server", 0), 0u) << choice->logLine;
}

TEST_F(AudioSystemChoiceTest, TheVariablesChooseOrForce) {
  ::setenv("PELORIN_AUDIO_CONFIG", "/some/machine.json", 1);
  auto choice = chooseAudioSystem({}, 0.5);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->server, nullptr);
  EXPECT_EQ(choice->logLine, "Audio system: simulated (PELORIN_AUDIO_CONFIG names the machine)");

  ::setenv("PELORIN_AUDIO_SYSTEM", "simulated", 1);
  choice = chooseAudioSystem({}, 0.5);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->logLine, "Audio system: simulated (PELORIN_AUDIO_SYSTEM)");

  // Forced onto a server that is not there: an error, not a quiet fallback.
  ::setenv("PELORIN_AUDIO_SYSTEM", "pipewire", 1);
  choice = chooseAudioSystem({}, 0.5);
  ASSERT_FALSE(choice);
  EXPECT_NE(choice.error().find("PELORIN_AUDIO_SYSTEM=pipewire"), std::string::npos);

  ::setenv("PELORIN_AUDIO_SYSTEM", "coreaudio", 1);
  choice = chooseAudioSystem({}, 0.5);
  ASSERT_FALSE(choice);
  EXPECT_NE(choice.error().find("\"coreaudio\""), std::string::npos);
}

}  // namespace
}  // namespace pelorin::sim::pw
