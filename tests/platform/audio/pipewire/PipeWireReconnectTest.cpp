// The server killed and started again while the program runs: within two
// seconds of the server's return the devices are back (under new ids, with
// the listeners told), the driver's device is published again, and a unit
// started then plays.
#include "support/ServerSystem.h"

namespace pelorin::sim::pw {
namespace {

class ServerReconnect : public ServerSystem {};

TEST_F(ServerReconnect, AfterTheServerIsBackTheDevicesAreBackAndTheDeviceIsPublishedAgain) {
  const AudioObjectID before = device("speakers_builtin");
  Heard heard(*system, queue, kSystemObject, {selector::kDeviceList, scope::kGlobal, kMainElement});
  ASSERT_TRUE(testing::restartServer());
  const auto back = std::chrono::steady_clock::now();
  EXPECT_TRUE(settle([&] {
    const AudioObjectID now = device("speakers_builtin");
    return now != kUnknownObject && now != before && device("speakers_usb") != kUnknownObject &&
           testing::nodeProps("PelorinDevice_UID").is_object();
  }, 10.0)) << before << " " << device("speakers_builtin") << " " << device("speakers_usb") << " "
             << testing::nodeProps("PelorinDevice_UID").dump();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count(), 2.0);
  EXPECT_GE(heard.count(), 2);  // gone, then back

  Tone tone;
  auto unit = startTone(device("speakers_usb"), tone);
  ASSERT_TRUE(unit->isRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NEAR(steadyLevel(testing::listen("speakers_usb", 1.5, scratch.path()), 1000), 0.25, 0.005);
}

}  // namespace
}  // namespace pelorin::sim::pw
