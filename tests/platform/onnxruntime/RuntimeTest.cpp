/*
 * Checks how the ONNX Runtime library is located, loaded and shared, and that failed loads come
 * back as errors rather than exceptions or crashes.
 */
#include "onnxruntime/Runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelorin::ort {
namespace {

TEST(Runtime, LoadsTheInstalledLibrary) {
  auto runtime = Runtime::shared();
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_FALSE((*runtime)->version().empty());
  // Both comparisons are of identity: a second call must give the same runtime, and below the same
  // environment.
  EXPECT_EQ(Runtime::shared().value(), *runtime);  // loaded once

  auto env = (*runtime)->defaultEnvironment();
  ASSERT_TRUE(env) << env.error().message;
  EXPECT_NE((*env)->get(), nullptr);
  EXPECT_EQ((*runtime)->defaultEnvironment().value(), *env);
}

TEST(Runtime, MissingLibraryIsAnErrorNamingThePath) {
  auto runtime = Runtime::open("/nonexistent/libonnxruntime.so.1");
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error().code, Error::kNotLoaded);
  EXPECT_NE(runtime.error().message.find("/nonexistent/libonnxruntime.so.1"), std::string::npos)
      << runtime.error().message;
}

TEST(Runtime, LibraryWithoutTheEntryIsAnError) {
  // The maths library exists and loads, so the failure comes from the entry lookup, not from
  // opening the file.
  auto runtime = Runtime::open("libm.so.6");
  ASSERT_FALSE(runtime);
  EXPECT_NE(runtime.error().message.find("no OrtGetApiBase entry"), std::string::npos) << runtime.error().message;
}

TEST(Runtime, EnvironmentVariableOverridesTheBuiltInPath) {
  // Read before the variable is set, as the value to return to once it is empty.
  const std::string builtIn = Runtime::libraryPath();
  EXPECT_NE(builtIn.find("libonnxruntime.so.1"), std::string::npos);
  setenv(Runtime::kLibraryVariable, "/opt/veltrum/lib/libonnxruntime.so.1", 1);
  EXPECT_EQ(Runtime::libraryPath(), "/opt/veltrum/lib/libonnxruntime.so.1");
  setenv(Runtime::kLibraryVariable, "", 1);  // empty counts as unset
  EXPECT_EQ(Runtime::libraryPath(), builtIn);
  // The variable belongs to the whole process, so it is removed for the tests that run later.
  unsetenv(Runtime::kLibraryVariable);
}

}  // namespace
}  // namespace pelorin::ort
