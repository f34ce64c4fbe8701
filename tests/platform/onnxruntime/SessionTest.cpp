/*
 * Runs small generated models through the Session wrapper, from opening a file to reading the
 * output tensors. The fixture fetches the shared runtime and its default environment, and open()
 * builds a session from them with fresh options. The tests then lay a tensor over a local vector,
 * run the session by input and output names, and check either the numbers or the error that comes
 * back.
 */
#include "onnxruntime/Session.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "TemporaryFolder.h"
#include "onnxruntime/MemoryInfo.h"
#include "onnxruntime/Runtime.h"

namespace pelorin::ort {
namespace {

const std::filesystem::path& models() { return testing::generatedModels(PELORIN_ORT_TEST_MODEL_SCRIPT); }

class SessionTest : public ::testing::Test {
 protected:
  // A failed assertion here makes googletest skip the test body, so the tests can use api and env
  // without checking them. Both pointers are borrowed from the shared runtime.
  void SetUp() override {
    auto runtime = Runtime::shared();
    ASSERT_TRUE(runtime) << runtime.error().message;
    api = &(*runtime)->api();
    env = (*runtime)->defaultEnvironment().value();
  }

  // Failures of either step come back as the error, so a test can open a bad file and inspect the
  // message.
  Expected<Session> open(const std::string& name) {
    auto options = SessionOptions::create(*api);
    if (!options) return std::unexpected(options.error());
    return Session::create(*env, (models() / name).string(), *options);
  }

  const Api* api = nullptr;
  const Environment* env = nullptr;
};

TEST_F(SessionTest, RunsOverTheCallersMemory) {
  auto session = open("doubler.onnx");
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->inputNames(), std::vector<std::string>{"x"});
  EXPECT_EQ(session->outputNames(), std::vector<std::string>{"y"});

  auto memory = MemoryInfo::cpu(*api).value();
  // The tensor refers to this vector's memory, so the vector must outlive it and must not
  // reallocate while the tensor is in use.
  std::vector<float> data{1.0f, -2.5f, 3.0f};
  const std::array<std::int64_t, 1> shape{3};
  auto input = Value::floatTensorOver(memory, data, shape).value();
  const std::array<const char*, 1> inputNames{"x"};
  const std::array<const Value*, 1> inputs{&input};
  const std::array<const char*, 1> outputNames{"y"};

  auto outputs = session->run(inputNames, inputs, outputNames);
  ASSERT_TRUE(outputs) << outputs.error().message;
  ASSERT_EQ(outputs->size(), 1u);
  auto values = (*outputs)[0].floatData().value();
  EXPECT_EQ(std::vector<float>(values.begin(), values.end()), (std::vector<float>{2.0f, -5.0f, 6.0f}));

  data[1] = 10.0f;  // the tensor reads the buffer in place
  // The input value is not rebuilt: 20 is twice the 10 just written into the vector.
  auto again = session->run(inputNames, inputs, outputNames).value();
  EXPECT_EQ(again[0].floatData().value()[1], 20.0f);
}

TEST_F(SessionTest, NonFloatOutputIsRefusedByFloatData) {
  auto session = open("two_outputs.onnx");
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->outputNames(), (std::vector<std::string>{"plus_one", "shape"}));

  auto memory = MemoryInfo::cpu(*api).value();
  std::vector<float> data{1.0f, 2.0f};
  const std::array<std::int64_t, 1> shape{2};
  auto input = Value::floatTensorOver(memory, data, shape).value();
  const std::array<const char*, 1> inputNames{"x"};
  const std::array<const Value*, 1> inputs{&input};
  // Asked for in the opposite order to the one the model declares. Results follow the request, so
  // outputs[0] is "shape" and outputs[1] is "plus_one", whose second element is 2 + 1 = 3.
  const std::array<const char*, 2> outputNames{"shape", "plus_one"};
  auto outputs = session->run(inputNames, inputs, outputNames).value();
  ASSERT_EQ(outputs.size(), 2u);
  auto shapeData = outputs[0].floatData();
  ASSERT_FALSE(shapeData);
  EXPECT_EQ(shapeData.error().message, "tensor holds elements of type 7, not 32-bit floats");
  EXPECT_EQ(outputs[1].floatData().value()[1], 3.0f);
}

TEST_F(SessionTest, RuntimeFailuresCarryItsMessage) {
  auto missing = open("missing.onnx");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("missing.onnx"), std::string::npos) << missing.error().message;
  EXPECT_FALSE(open("junk.onnx"));

  auto session = open("doubler.onnx").value();
  auto memory = MemoryInfo::cpu(*api).value();
  std::vector<float> data(4, 1.0f);
  // 2 x 2 needs exactly the four floats in the buffer, so the tensor is created without error and
  // the mismatch shows only when the session runs.
  const std::array<std::int64_t, 2> wrongRank{2, 2};
  auto input = Value::floatTensorOver(memory, data, wrongRank).value();
  const std::array<const char*, 1> inputNames{"x"};
  const std::array<const Value*, 1> inputs{&input};
  const std::array<const char*, 1> outputNames{"y"};
  auto rank = session.run(inputNames, inputs, outputNames);
  ASSERT_FALSE(rank);
  EXPECT_EQ(rank.error().code, Error::kInvalidArgument);
  EXPECT_NE(rank.error().message.find("Invalid rank for input: x"), std::string::npos) << rank.error().message;

  // An output name the model lacks fails the run as an error too.
  const std::array<const char*, 1> unknownOutput{"z"};
  EXPECT_FALSE(session.run(inputNames, inputs, unknownOutput));

  const std::array<std::int64_t, 1> tooLong{5};  // more elements than the buffer holds
  // Five elements over a buffer of four are refused when the tensor is made, before a session is
  // involved.
  EXPECT_FALSE(Value::floatTensorOver(memory, data, tooLong));
}

TEST_F(SessionTest, MissingProviderLeavesTheOptionsUsable) {
  auto options = SessionOptions::create(*api).value();
  ASSERT_TRUE(options.setGraphOptimizationLevel(GraphOptimizationLevel::Layout));
  auto coreml = options.appendExecutionProvider("CoreML");
  // The provider is refused with an error, and the same options object then opens a session below,
  // so a caller can try a provider and carry on without it.
  ASSERT_FALSE(coreml);
  EXPECT_EQ(coreml.error().code, Error::kInvalidArgument);
  EXPECT_NE(coreml.error().message.find("CoreML"), std::string::npos) << coreml.error().message;
  auto session = Session::create(*env, (models() / "doubler.onnx").string(), options);
  EXPECT_TRUE(session) << session.error().message;
}

}  // namespace
}  // namespace pelorin::ort
