// The factory, reference counting, Initialize and the device-management
// operations.
#include <gtest/gtest.h>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

class EntryTest : public DriverTest {};

// Both exported names must give the very pointer the harness already holds, so there is one driver
// object per load and not one per factory call.
TEST_F(EntryTest, TheFactoryAnswersOnlyThePlugInType) {
  for (const char* name : {"Pelorin_Create", "PelorinDriverCreate"}) {
    FactoryFunction create = library_->factory(name);
    ASSERT_NE(create, nullptr) << name;
    cf::UUIDObject type = cf::constantUUID(kPlugInTypeUUID);
    // A valid UUID of the wrong kind: the driver interface is obtained through QueryInterface, not
    // by asking the factory for it.
    cf::UUIDObject other = cf::constantUUID(kDriverInterfaceUUID);
    EXPECT_EQ(create(nullptr, &type), driver_) << name;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create(nullptr, &other), nullptr) << name;
    EXPECT_EQ(create(nullptr, nullptr), nullptr) << name;
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // No host has been handed over yet, so the message is looked for on standard error instead of
    // in the fake host's log.
    EXPECT_NE(errors.find("PelorinDriver: UUID MISMATCH! Returning NULL"), std::string::npos);
  }
}

TEST_F(EntryTest, QueryInterfaceCountsReferencesAndReleaseStopsAtZero) {
  // The harness's own query took the first reference.
  EXPECT_EQ(ops().Release(driver_), 0u);
  void* out = nullptr;
  EXPECT_EQ(ops().QueryInterface(driver_, kDriverInterfaceUUID, &out), status::kNoError);
  EXPECT_EQ(out, driver_);
  EXPECT_EQ(ops().QueryInterface(driver_, kDriverInterfaceUUID, &out), status::kNoError);
  // The two queries above raised the count from 0 to 2, so the releases answer 1, then 0, then 0
  // again. The last one must not wrap below zero, or the AddRef after it would not answer 1.
  EXPECT_EQ(ops().Release(driver_), 1u);
  EXPECT_EQ(ops().Release(driver_), 0u);
  EXPECT_EQ(ops().Release(driver_), 0u);
  EXPECT_EQ(ops().AddRef(driver_), 1u);
}

TEST_F(EntryTest, QueryInterfaceAcceptsTheThreeKnownInterfacesOnly) {
  struct Case {
    cf::UUIDBytes uuid;
    HResult result;
  };
  const Case cases[] = {
      {kBaseInterfaceUUID, status::kNoError},
      {kPlugInTypeUUID, status::kNoError},
      {kDriverInterfaceUUID, status::kNoError},
      {cf::uuidConstant("122A428D-6A71-4424-99F5-627B60116249"), status::kNoInterface},
  };
  for (const Case& c : cases) {
    // The output starts as a non-null value, so a refusal passes only if the driver itself writes
    // null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ops().QueryInterface(driver_, c.uuid, &out), c.result);
    EXPECT_EQ(out, c.result == status::kNoError ? static_cast<void*>(driver_) : nullptr);
  }
  EXPECT_EQ(ops().QueryInterface(driver_, kDriverInterfaceUUID, nullptr), status::kParamError);
}

TEST_F(EntryTest, InitializeSucceedsAndLogsItsSteps) {
  initialize();
  char hostText[32];
  // The log line holds the host pointer as text. Printing the same pointer with "%p" here gives
  // the form to compare with, whatever it looks like on this platform.
  std::snprintf(hostText, sizeof hostText, "%p", static_cast<const void*>(host_.ref()));
  const auto lines = host_.logLines();
  // The first and last lines are compared exactly, but for the steps between them only a minimum
  // is set, so more steps may be logged without breaking the test.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), std::string("PelorinDriver: Initialize called! host=") + hostText);
  EXPECT_EQ(lines.back(), "PelorinDriver: Initialize complete, returning noError");
  // Object 2 is the device; its name is readable as soon as Initialize returns.
  EXPECT_EQ(stringValue(2, property::kName), "Pelorin");
}

TEST_F(EntryTest, DevicesCannotBeCreatedOrDestroyedAndTheOtherDeviceCallsSucceed) {
  initialize();
  ObjectID device = 0;
  // Creation is refused even though a place for the new object's number is supplied.
  EXPECT_EQ(ops().CreateDevice(driver_, nullptr, nullptr, &device), status::kUnsupportedOperation);
  EXPECT_EQ(ops().DestroyDevice(driver_, 2), status::kUnsupportedOperation);
  const ClientInfo client{7, 1234, true, nullptr};
  EXPECT_EQ(ops().AddDeviceClient(driver_, 2, &client), status::kNoError);
  EXPECT_EQ(ops().RemoveDeviceClient(driver_, 2, &client), status::kNoError);
  // These two succeed without any configuration change having been requested first.
  EXPECT_EQ(ops().PerformDeviceConfigurationChange(driver_, 2, 0, nullptr), status::kNoError);
  EXPECT_EQ(ops().AbortDeviceConfigurationChange(driver_, 2, 0, nullptr), status::kNoError);
  EXPECT_EQ(ops().reserved, nullptr);
}

}  // namespace
}  // namespace pelorin::driver::testing
