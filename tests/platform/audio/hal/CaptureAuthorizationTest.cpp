/*
 * Checks that access requests are answered from the current status: at once when it is already
 * determined, otherwise only when the user's answer arrives through respond. That answer settles
 * the waiting requests together and becomes the new status. The settings locations it was asked to
 * open are kept as strings for a test to read.
 */
#include "CaptureAuthorization.h"

#include <gtest/gtest.h>

namespace pelorin::sim {
namespace {

using Auth = CaptureAuthorization::AuthorizationStatus;

TEST(CaptureAuthorization, IsAuthorisedByDefaultAndAnswersDeterminedRequestsAtOnce) {
  CaptureAuthorization authorization;
  EXPECT_EQ(authorization.status(), Auth::authorized);
  std::vector<bool> answers;
  authorization.requestAccess([&](bool granted) { answers.push_back(granted); });
  authorization.setStatus(Auth::restricted);
  authorization.requestAccess([&](bool granted) { answers.push_back(granted); });
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(authorization.pendingRequests(), 0u);
}

TEST(CaptureAuthorization, AnUndeterminedRequestWaitsForTheUsersAnswer) {
  // Both answers need a fresh object, because respond leaves a determined status behind and later
  // requests would no longer wait.
  for (bool granted : {true, false}) {
    CaptureAuthorization authorization;
    authorization.setStatus(Auth::notDetermined);
    std::vector<bool> answers;
    authorization.requestAccess([&](bool g) { answers.push_back(g); });
    authorization.requestAccess([&](bool g) { answers.push_back(g); });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(authorization.pendingRequests(), 2u);
    // One answer serves both queued requests, so two callbacks run and the queue drops from 2 to
    // 0.
    authorization.respond(granted);
    EXPECT_EQ(answers, (std::vector<bool>{granted, granted}));
    EXPECT_EQ(authorization.status(), granted ? Auth::authorized : Auth::denied);
    EXPECT_EQ(authorization.pendingRequests(), 0u);
  }
}

TEST(CaptureAuthorization, RemembersTheSettingsItWasAskedToOpen) {
  CaptureAuthorization authorization;
  authorization.openSettings("settings:privacy");
  EXPECT_EQ(authorization.openedSettings(), std::vector<std::string>{"settings:privacy"});
}

}  // namespace
}  // namespace pelorin::sim
