#pragma once
// A running `veltrum serve --port 0` with a stand-in model, in a temporary
// working folder, plus what the protocol tests do with it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "EngineFixtures.h"
#include "HttpExchange.h"

namespace veltrum::testing {

class ServerFixture : public ::testing::Test {
 protected:
  explicit ServerFixture(const char* model_name = "gain.onnx") : model_name_(model_name) {}

  void SetUp() override {
    server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"serve", "--port", "0", "--model", model(model_name_)}, folder.path());
    ASSERT_TRUE(server->listening_line().starts_with("VELTRUM_LISTENING ")) << server->error_output();
    port = server->port();
  }

  void TearDown() override {
    // Whatever a sanitizer or the program said is worth seeing on failure.
    if (HasFailure()) std::cerr << "server's standard error:\n" << server->error_output();
  }

  // POSTs a job and returns its id ("" when refused).
  std::string post_job(const std::string& input, const std::string& output_dir) {
    const auto reply = http_post(port, "/separate", nlohmann::json{{"input", input}, {"output_dir", output_dir}}.dump());
    if (reply.status != 200) return "";
    return nlohmann::json::parse(reply.body).at("job_id").get<std::string>();
  }

  // Polls the job until it is "done" or "error" (at most two minutes): the
  // server is another process, so there is no clock of ours to step.
  nlohmann::json wait_for_job(const std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    nlohmann::json record;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto reply = http_get(port, "/jobs/" + id);
      if (reply.status != 200) return nullptr;
      record = nlohmann::json::parse(reply.body);
      if (record["status"] == "done" || record["status"] == "error") return record;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return record;
  }

  pelorin::testing::TemporaryFolder folder;
  std::unique_ptr<ServerProcess> server;
  std::uint16_t port = 0;

 private:
  const char* model_name_;
};

}  // namespace veltrum::testing
