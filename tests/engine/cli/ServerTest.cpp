// The job protocol over real loopback sockets against `veltrum serve`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "ServerFixture.h"

namespace veltrum::testing {
namespace {

using json = nlohmann::json;

constexpr const char* kHealth =
    R"({"model_loaded":true,"status":"ok","stems":["drums","bass","other","vocals","guitar","piano"],"version":"0.1.0"})";
constexpr const char* kStemNames[] = {"drums", "bass", "other", "vocals", "guitar", "piano"};

using JobServer = ServerFixture;

TEST_F(JobServer, AnnouncesItsAddressOnceAndAnswersTheHealthCheck) {
  EXPECT_TRUE(std::regex_match(server->listening_line(), std::regex(R"(VELTRUM_LISTENING 127\.0\.0\.1:[0-9]+)")));
  // The server was started with port 0, which asks the system to pick a free port, so a real one
  // must have been reported back.
  EXPECT_NE(port, 0);
  const auto health = http_get(port, "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.header("Content-Type"), "application/json");
  EXPECT_EQ(health.body, kHealth);
  const std::string err = server->error_output();
  EXPECT_NE(err.find("loading model "), std::string::npos) << err;
  EXPECT_NE(err.find("veltrum listening on http://127.0.0.1:" + std::to_string(port) + "\n"), std::string::npos);
  EXPECT_EQ(server->stop(), "");  // nothing but the listening line on standard output
}

// Targets are neither decoded nor normalised: %68 is "h" and %73 is "s", yet both spellings miss
// their routes, as do a query string and a trailing slash. "/jobs/" does reach the job lookup,
// with an empty id, and so gets the other message. HEAD is not treated as GET: it gets 404 on a
// path where GET gives 200, and has no body.
TEST_F(JobServer, AnswersNotFoundForEveryOtherRouteComparingTheRawTarget) {
  struct Case {
    std::string request_line;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET /nope", 404, R"({"error":"not found"})"},
      {"GET /health?x=1", 404, R"({"error":"not found"})"},
      {"GET /health/", 404, R"({"error":"not found"})"},
      {"GET /%68ealth", 404, R"({"error":"not found"})"},
      {"GET /jobs", 404, R"({"error":"not found"})"},
      {"GET /jobs/", 404, R"({"error":"no such job"})"},
      {"GET /jobs/job-0", 404, R"({"error":"no such job"})"},
      {"POST /health", 404, R"({"error":"not found"})"},
      {"GET /separate", 404, R"({"error":"not found"})"},
      {"POST /separate?x=1", 404, R"({"error":"not found"})"},
      {"POST /%73eparate", 404, R"({"error":"not found"})"},
      {"PUT /separate", 404, R"({"error":"not found"})"},
      {"DELETE /jobs/job-0", 404, R"({"error":"not found"})"},
      {"OPTIONS /health", 404, R"({"error":"not found"})"},
      {"HEAD /health", 404, ""},
  };
  for (const auto& c : cases) {
    // Asking for the connection to close gives the read an end, and the explicit zero length tells
    // the server that no body follows, whatever the method.
    const auto reply = send_raw(port, c.request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                                       "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(reply.status, c.status) << c.request_line;
    EXPECT_EQ(reply.body, c.body) << c.request_line;
    EXPECT_EQ(reply.header("Content-Type"), "application/json") << c.request_line;
  }
}

TEST_F(JobServer, RefusesBadBodiesWithoutUsingUpAJobNumber) {
  struct Case {
    std::string body;
    // Only the start of the message, since the suffix pattern below checks that a position
    // follows. The exact columns are covered by the parser's own tests.
    std::string prefix;
  };
  const Case cases[] = {
      {"", "bad json: EOF while parsing a value"},
      {R"({"input":"a.wav"})", "bad json: missing field `output_dir`"},
      {R"({"output_dir":"o"})", "bad json: missing field `input`"},
      {R"({})", "bad json: missing field `input`"},
      {R"({"input":"a","input":"b","output_dir":"o"})", "bad json: duplicate field `input`"},
      {R"({"input":1,"output_dir":"o"})", "bad json: invalid type: integer `1`, expected a string"},
      {R"("a.wav")", "bad json: invalid type: string \"a.wav\", expected struct SeparateRequest"},
      {R"(["a.wav"])", "bad json: invalid length 1, expected struct SeparateRequest with 2 elements"},
      {R"(["a.wav","o","x"])", "bad json: trailing characters"},
      {R"({"input":"a.wav",)", "bad json: "},
  };
  // Used with regex_match, so the position must be the very end of the message.
  const std::regex suffix(".* at line [0-9]+ column [0-9]+");
  for (const auto& c : cases) {
    const auto reply = http_post(port, "/separate", c.body);
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    const std::string message = json::parse(reply.body).at("error");
    EXPECT_TRUE(message.starts_with(c.prefix)) << message;
    EXPECT_TRUE(std::regex_match(message, suffix)) << message;
  }
  // Neither body is valid UTF-8: the byte ff never occurs in it, and c3 opens a two-byte character
  // that is missing its second byte. They are refused as unreadable before any JSON error can
  // arise, hence the message without "bad json".
  for (const std::string& body : {std::string("{\"input\":\"\xff\",\"output_dir\":\"o\"}"), std::string("\xc3")}) {
    const auto reply = http_post(port, "/separate", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"could not read body"})");
  }
  // Far more than any job request: refused, and not kept.
  const std::string padded = "{\"input\":\"a\",\"output_dir\":\"o\"}" + std::string(2'000'000, ' ');
  // The padding is whitespace, which JSON allows after a value, so the body would parse as a good
  // request and only its size can cause the refusal.
  const auto huge = http_post(port, "/separate", padded);
  EXPECT_EQ(huge.status, 400);
  EXPECT_EQ(huge.body, R"({"error":"could not read body"})");
  // No length at all means no body.
  const auto unframed = send_raw(port, "POST /separate HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(unframed.status, 400);
  EXPECT_EQ(unframed.body, R"({"error":"bad json: EOF while parsing a value at line 1 column 0"})");

  // The first accepted job is still the server's first.
  EXPECT_EQ(post_job(folder / "none.wav", (folder / "out").string()), "job-0");
  // Neither post is refused although the input file does not exist: files are looked at when the
  // job runs, so a bad path still uses up a number.
  EXPECT_EQ(post_job(folder / "none.wav", (folder / "out").string()), "job-1");
}

// Follows one job from the post to the files on disk: the record must be complete, and every stem
// must be a scaled copy of the song. The scaling shows that each file holds its own model output
// and not that of a neighbour.
TEST_F(JobServer, RunsAJobToDoneWithProgressAnalysisAndSixStemFiles) {
  const AudioBuffer song = test_song(3 * 44100);
  const std::string input = write_song(folder / "song.wav", song);
  const std::string out = (folder / "stems").string();
  // The doubled slash checks that trailing slashes are dropped, since the paths expected below
  // have a single one between folder and file name.
  const std::string id = post_job(input, out + "//");
  ASSERT_EQ(id, "job-0");
  const json record = wait_for_job(id);
  ASSERT_EQ(record["status"], "done") << record.dump();
  EXPECT_EQ(record["id"], "job-0");
  EXPECT_EQ(record["progress"], 1.0);
  EXPECT_TRUE(record["error"].is_null());
  EXPECT_TRUE(record["lufs"].is_number());
  EXPECT_TRUE(record["peak_db"].is_number());
  ASSERT_EQ(record["stems"].size(), 6u);
  for (std::size_t s = 0; s < 6; ++s) {
    const std::string path = out + "/" + kStemNames[s] + ".wav";
    EXPECT_EQ(record["stems"][s], (json{{"name", kStemNames[s]}, {"path", path}}));
    const auto stem = AudioBuffer::load_wav(path);
    ASSERT_TRUE(stem.has_value()) << path;
    // Must hold before the loop, which reads both buffers at the same index. The loop samples the
    // second channel at wide steps; for s = 2, "other", each value must be three times the song's.
    // ServerJobsTest makes the same comparison on the first channel.
    ASSERT_EQ(stem->frames(), song.frames());
    // The stand-in model scales stem s by s + 1.
    for (std::size_t i = 0; i < song.frames(); i += 9973)
      EXPECT_NEAR(stem->channels[1][i], static_cast<float>(s + 1) * song.channels[1][i], 1e-4f);
  }
}

TEST_F(JobServer, AJobOnAMissingFileEndsInErrorWithTheOutermostMessageOnly) {
  const std::string missing = (folder / "missing.wav").string();
  const std::string id = post_job(missing, (folder / "out").string());
  ASSERT_EQ(id, "job-0");
  const json record = wait_for_job(id);
  // The whole record is compared, so the fields a failed job leaves at null, zero or empty are
  // fixed too. The path is pasted into JSON text, which works as long as it holds no quote or
  // backslash. The error is the bare "opening WAV" message, with no system cause after it.
  EXPECT_EQ(record,
            json::parse(R"({"bpm":null,"error":"opening WAV )" + missing +
                        R"(","id":"job-0","key":null,"key_confidence":0.0,"lufs":null,"peak_db":null,)"
                        R"("progress":0.0,"stems":[],"status":"error"})"));
  // The input is opened before the output folder is created, so a job that fails this early leaves
  // nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST_F(JobServer, UnsupportedRatesAndInputsThatAreNotRegularFilesEndTheJobInError) {
  // The last argument is the sample rate, 1 Hz, far below the lower limit of 1000 that the message
  // quotes.
  const std::string slow = write_song(folder / "slow.wav", square(4, 0.5f, 1));
  const std::string fifo = (folder / "fifo.wav").string();
  // Mode 0600 lets the owner read the FIFO, so the failure comes from the kind of file and not
  // from its permissions. A plain blocking open for reading would wait until some process opened
  // it for writing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const json rate = wait_for_job(post_job(slow, (folder / "out").string()));
  EXPECT_EQ(rate["status"], "error");
  EXPECT_EQ(rate["error"], "unsupported sample rate 1 Hz in " + slow + " (1000 to 768000 Hz)");
  // Nobody writes to the FIFO: the job must not wait on it for ever.
  const json pipe = wait_for_job(post_job(fifo, (folder / "out").string()));
  // wait_for_job gives up after two minutes and returns the last record it saw, so a job stuck on
  // the FIFO shows up here as a status other than "error".
  EXPECT_EQ(pipe["status"], "error");
  EXPECT_EQ(pipe["error"], "opening WAV " + fifo);
}

TEST_F(JobServer, AnEmptyOutputFolderIsAJobErrorAndAnUncreatableOneGivesTheSystemsMessage) {
  const std::string input = write_song(folder / "song.wav", test_song(44100));
  // The parser accepts an empty string, so the post succeeds and gets an id; the fault is reported
  // only in the job's record.
  const json empty = wait_for_job(post_job(input, ""));
  EXPECT_EQ(empty["status"], "error");
  EXPECT_EQ(empty["error"], "output_dir is empty");

  // The input is a regular file, so no folder can be made beneath it and the system reports that a
  // path component is not a directory.
  const json blocked = wait_for_job(post_job(input, input + "/out"));
  EXPECT_EQ(blocked["status"], "error");
  EXPECT_EQ(blocked["error"], "Not a directory");
}

TEST_F(JobServer, AcceptsTheArrayFormAndAnswersAHundredContinueExpectation) {
  const std::string input = write_song(folder / "song.wav", test_song(1000));
  // The array form has no keys, so the order carries the meaning: input first, then output folder.
  const std::string body = json::array({input, (folder / "out").string()}).dump();
  const auto reply = send_raw(port, "POST /separate HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                                    "Connection: close\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
  // The body is sent at once, without waiting for the interim answer. The reply is read up to the
  // first blank line, so its status is the interim 100 and the final answer, head included, lands
  // in reply.body. That is why the id is searched for and not compared with the whole body.
  EXPECT_EQ(reply.status, 100);
  EXPECT_NE(reply.body.find(R"({"job_id":"job-0"})"), std::string::npos) << reply.body;
  EXPECT_EQ(wait_for_job("job-0")["status"], "done");
}

TEST_F(JobServer, RefusesRequestsFromWebPagesAndForeignHostNames) {
  struct Case {
    std::string headers;
    int status;
  };
  const std::string p = std::to_string(port);
  const Case cases[] = {
      {"Host: 127.0.0.1:" + p + "\r\n", 200},
      {"Host: localhost:" + p + "\r\n", 200},
      {"Host: [::1]:" + p + "\r\n", 200},
      {"", 200},
      {"Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n", 403},
      {"Host: 127.0.0.1:" + p + "\r\nOrigin: null\r\n", 403},
      {"Host: attacker.example:" + p + "\r\n", 403},
      {"Host: 192.168.1.10:" + p + "\r\n", 403},
  };
  for (const auto& c : cases) {
    for (const std::string route : {"GET /health", "GET /jobs/job-0", "POST /separate"}) {
      // HTTP/1.0 allows a request without a Host, which the case with no headers needs, and it
      // closes the connection without being asked.
      const auto reply = send_raw(port, route + " HTTP/1.0\r\n" + c.headers + "Content-Length: 2\r\n\r\n{}");
      // A refusal comes before routing, so 403 is the same on all three routes. Requests let
      // through get their ordinary answers: 200 for health, 400 for the body {} with its missing
      // fields, and 404 for job-0, because no job has been posted.
      const int expected = c.status == 403 ? 403 : route == "GET /health" ? 200 : route == "POST /separate" ? 400 : 404;
      EXPECT_EQ(reply.status, expected) << route << " with " << c.headers;
      if (c.status == 403) {
        EXPECT_EQ(reply.body, R"({"error":"forbidden"})");
      }
    }
  }
}

// The model is chosen in the constructor because SetUp, which runs afterwards, reads the name when
// it starts the server.
class FailingModelServer : public ServerFixture {
 protected:
  FailingModelServer() : ServerFixture("short.onnx") {}
};

// Loudness and peak are stored before separation starts and survive its failure. The output folder
// has been created by then too, but no stem is listed and drums.wav, the first of them, is not
// there.
TEST_F(FailingModelServer, ASeparationFailureKeepsTheAnalysisAlreadyRecorded) {
  const std::string input = write_song(folder / "song.wav", test_song(3 * 44100));
  const json record = wait_for_job(post_job(input, (folder / "out").string()));
  EXPECT_EQ(record["status"], "error");
  EXPECT_TRUE(record["error"].is_string());
  EXPECT_TRUE(record["lufs"].is_number()) << record.dump();
  EXPECT_TRUE(record["peak_db"].is_number());
  EXPECT_EQ(record["stems"], json::array());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "out"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out" / "drums.wav"));
}

}  // namespace
}  // namespace veltrum::testing
