// The model download against a loopback HTTP server: complete models with
// and without a length, error pages and statuses, servers that cut, stall
// or lie about the length, digests, the cached file and the size threshold,
// stale ".part" files, a model set aside, and joining a download under way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTest>
#include <QThread>
#include <fstream>

#include "EngineFixture.h"
#include "ModelDownloadServer.h"
#include "ModelDigest.h"
#include "ModelManager.h"

namespace pelorin::stems {
namespace {

using Mode = testing::ModelDownloadServer::Mode;

// Both callbacks of one ensureModel call write here and the test reads it. An empty `result` means
// the call has not finished; a finished call holds either the model's path or an error text.
struct Download {
  std::vector<double> fractions;
  bool progressOffMain = false;
  std::optional<ModelManager::Result> result;
};

// Starts ensureModel and returns the record its callbacks fill.
std::shared_ptr<Download> start(ModelManager& manager) {
  // The callbacks hold their own shared references, so the record stays alive for a late callback
  // even when the test that started the download has already returned on a failed assertion.
  auto download = std::make_shared<Download>();
  manager.ensureModel(
      [download](double f) {
        download->fractions.push_back(f);
        // The flag is only ever raised, so a single progress call off the application's thread is
        // still visible after later calls on the right one.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) download->progressOffMain = true;
      },
      [download](const ModelManager::Result& r) { download->result = r; });
  return download;
}

// qWaitFor keeps running the event loop, which lets network replies, timers and callbacks of this
// thread proceed during the wait. True only means that an answer came within 60 seconds; callers
// must still check whether that answer is a model or an error.
bool wait(const std::shared_ptr<Download>& download) {
  return QTest::qWaitFor([&] { return download->result.has_value(); }, 60000);
}

// With the error_code overload a model folder that does not exist yet gives an empty list instead
// of an exception, so tests can call this after a download that never created the folder.
std::vector<std::filesystem::path> partFiles() {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(modelFileURL().parent_path(), error))
    if (entry.path().extension() == ".part") found.push_back(entry.path());
  return found;
}

// Member order matters: the manager's URL is built from the server's address, so the server must
// be constructed first. Destruction runs the other way, so the manager goes before the server it
// talks to, and the data folder goes last.
class ModelManagerTest : public ::testing::Test {
 protected:
  testing::EngineFixture folders;  // the data folder
  testing::ModelDownloadServer server;
  ModelManager manager{ModelManager::modelURLFor(QString::fromStdString(server.address()))};
};

TEST_F(ModelManagerTest, ACompleteModelIsMovedIntoPlaceWithProgressToOne) {
  server.setMode(Mode::model);
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  ASSERT_TRUE(*download->result) << download->result->error().toStdString();
  // The first star opens the optional, the second the path inside a successful result.
  EXPECT_EQ(**download->result, modelFileURL());
  EXPECT_EQ(std::filesystem::file_size(modelFileURL()), 50'000'000u);
  ASSERT_FALSE(download->fractions.empty());
  EXPECT_EQ(download->fractions.back(), 1.0);
  EXPECT_FALSE(download->progressOffMain);
  EXPECT_TRUE(partFiles().empty());
  EXPECT_TRUE(ModelManager::isModelCached());
}

// Without an announced length there is no total to form a fraction from, so no progress call may
// come, not even a final 1.0. The file is still accepted by its size.
TEST_F(ModelManagerTest, AModelWithoutALengthCompletesWithoutProgress) {
  server.setMode(Mode::modelWithoutLength);
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  ASSERT_TRUE(*download->result) << download->result->error().toStdString();
  EXPECT_TRUE(download->fractions.empty());
  EXPECT_TRUE(ModelManager::isModelCached());
}

TEST_F(ModelManagerTest, ErrorAnswersLeaveNoFile) {
  struct Case {
    Mode mode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Mode::errorPage, kIncompleteDownload},
      {Mode::notFound, "HTTP status 404"},  // a long body does not make a 404 a model
  };
  // All cases go through the same manager, so the second also shows that a failed download leaves
  // it able to start another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    server.setMode(c.mode);
    const auto download = start(manager);
    ASSERT_TRUE(wait(download));
    ASSERT_FALSE(*download->result);
    EXPECT_EQ(download->result->error().toStdString(), c.message);
    EXPECT_FALSE(std::filesystem::exists(modelFileURL()));
    EXPECT_TRUE(partFiles().empty());
  }
}

TEST_F(ModelManagerTest, AFailedDownloadKeepsTheOldFile) {
  std::filesystem::create_directories(modelFileURL().parent_path());
  // These 23 bytes are far below the size threshold, so ensureModel asks the server instead of
  // answering from the file.
  std::ofstream(modelFileURL()) << "an older, shorter model";
  server.setMode(Mode::notFound);
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  EXPECT_FALSE(*download->result);
  EXPECT_TRUE(std::filesystem::exists(modelFileURL()));
}

// Only the model file's metadata is read: a folder, a FIFO or a device at
// its path is no cached model, and looking does not wait on it.
TEST_F(ModelManagerTest, WhatIsNotARegularFileIsNoCachedModel) {
  const auto path = modelFileURL();
  std::filesystem::create_directories(path.parent_path());
  // The link targets lie beside the model path, not under it, so clearing that path between cases
  // leaves them in place.
  std::filesystem::create_directories(path.parent_path() / "big-folder");
  std::ofstream(path.parent_path() / "big").close();
  std::filesystem::resize_file(path.parent_path() / "big", 60'000'000);  // sparse
  struct Case {
    const char* name;
    std::function<void()> make;
    bool cached;
  };
  // Links are judged by what they lead to: the same kind of link counts as a model when it ends at
  // a regular file of 60,000,000 bytes, and does not when it ends at a folder or a device.
  // Creating "inside" makes the model path itself a folder.
  const Case cases[] = {
      {"folder", [&] { std::filesystem::create_directories(path / "inside"); }, false},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, false},
      {"link to a folder", [&] { std::filesystem::create_symlink(path.parent_path() / "big-folder", path); }, false},
      {"link to a large file", [&] { std::filesystem::create_symlink(path.parent_path() / "big", path); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // mkfifo and create_symlink fail on a path that exists, so the previous case must go first.
    // For a link, remove_all deletes the link and not its target.
    std::filesystem::remove_all(path);
    c.make();
    EXPECT_EQ(ModelManager::isModelCached(), c.cached);
  }
  std::filesystem::remove_all(path);
}

// The limit is inclusive: 50,000,000 bytes count as a cached model, and one byte less leads to a
// new download that replaces the file.
TEST_F(ModelManagerTest, TheSizeThresholdDecidesWhatIsCached) {
  std::filesystem::create_directories(modelFileURL().parent_path());
  std::ofstream(modelFileURL()).close();
  std::filesystem::resize_file(modelFileURL(), 50'000'000);  // sparse
  EXPECT_TRUE(ModelManager::isModelCached());
  const auto cached = start(manager);
  // No event loop has run since start(), so the result can only be there if ensureModel called
  // back before it returned.
  ASSERT_TRUE(cached->result.has_value()) << "a cached model answers at once";
  EXPECT_TRUE(*cached->result);
  EXPECT_EQ(server.requests(), 0);
  EXPECT_TRUE(cached->fractions.empty());

  std::filesystem::resize_file(modelFileURL(), 49'999'999);
  EXPECT_FALSE(ModelManager::isModelCached());
  server.setMode(Mode::model);
  const auto again = start(manager);
  ASSERT_TRUE(wait(again));
  EXPECT_TRUE(*again->result);
  // The one request belongs to the second call; the cached answer above made none.
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(std::filesystem::file_size(modelFileURL()), 50'000'000u);
}

TEST_F(ModelManagerTest, ASecondCallJoinsTheDownloadUnderWay) {
  server.setMode(Mode::model);
  const auto first = start(manager);
  // The event loop does not run between the two calls, so the second one finds the first still
  // under way. Each call must get its own result although the server sees a single request.
  const auto second = start(manager);
  ASSERT_TRUE(wait(first));
  ASSERT_TRUE(wait(second));
  EXPECT_TRUE(*first->result);
  EXPECT_TRUE(*second->result);
  EXPECT_EQ(server.requests(), 1);
}

// A file that cannot be opened reads as an empty string, so a missing model shows up as a failed
// comparison rather than an exception.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A model file from an earlier download that is not the full model.
void placeOlderModel() {
  std::filesystem::create_directories(modelFileURL().parent_path());
  std::ofstream(modelFileURL()) << "an older, shorter model";
}

// Base64 of the digest of `size` zero bytes.
std::string zerosDigest(QCryptographicHash::Algorithm algorithm, std::size_t size) {
  QCryptographicHash hash(algorithm);
  const QByteArray chunk(65536, '\0');
  // Feeding 64 KiB at a time avoids one large buffer, and the last piece is cut to what remains.
  // For 50,000,000 bytes that is 762 full chunks and a final one of 61,568 bytes.
  for (std::size_t done = 0; done < size; done += chunk.size())
    hash.addData(QByteArrayView(chunk).first(static_cast<qsizetype>(std::min<std::size_t>(chunk.size(), size - done))));
  return hash.result().toBase64().toStdString();
}

// Every case starts with an older model in place and must end with the same bytes there, no
// ".part" file and an error as the result. Checking the content, not just existence, catches a
// partial overwrite.
TEST_F(ModelManagerTest, ADownloadThatEndsShortOrCorruptNeverBecomesTheModel) {
  struct Case {
    const char* name;
    Mode mode;
    std::size_t announced;
    std::size_t sent;
    std::string digestHeader;  // "name: value" or empty
  };
  // This is a well-formed SHA-256 value, but of a single zero byte, so it passes header parsing
  // and can only fail when compared with the downloaded body.
  const std::string wrong = zerosDigest(QCryptographicHash::Sha256, 1);
  const std::vector<Case> cases = {
      // More than the size threshold arrives, but less than was announced.
      {"lying length", Mode::lyingLength, 60'000'000, 52'000'000, ""},
      {"chunked body cut", Mode::cutChunked, 0, 52'000'000, ""},
      {"wrong digest", Mode::model, 50'000'000, 0, "Repr-Digest: sha-256=:" + wrong + ":"},
      {"wrong legacy digest", Mode::model, 50'000'000, 0, "Digest: SHA-256=" + wrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps a digest header set for one from reaching the next.
    testing::ModelDownloadServer lying;
    lying.setMode(c.mode, c.announced, c.sent);
    if (!c.digestHeader.empty()) {
      // The first colon followed by a space ends the name. The colons that enclose a Repr-Digest
      // value have no space after them and stay in the value.
      const auto colon = c.digestHeader.find(": ");
      lying.setHeader(c.digestHeader.substr(0, colon), c.digestHeader.substr(colon + 2));
    }
    placeOlderModel();
    ModelManager from(ModelManager::modelURLFor(QString::fromStdString(lying.address())));
    const auto download = start(from);
    ASSERT_TRUE(wait(download));
    ASSERT_FALSE(*download->result);
    EXPECT_EQ(readAll(modelFileURL()), "an older, shorter model") << "the model file is untouched";
    EXPECT_TRUE(partFiles().empty());
    EXPECT_FALSE(ModelManager::isModelCached());
  }
}

TEST_F(ModelManagerTest, AMatchingDigestIsAccepted) {
  // The expected digests are those of 50,000,000 zero bytes, the body the server sends for a
  // complete model.
  const std::string sha256 = zerosDigest(QCryptographicHash::Sha256, 50'000'000);
  const std::string sha512 = zerosDigest(QCryptographicHash::Sha512, 50'000'000);
  // The Content-Digest entry pairs a correct SHA-512 with a wrong SHA-256, so it passes only if
  // the stronger one is checked. The last entry puts an md5 item first, which must be skipped
  // without rejecting the header.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Repr-Digest", "sha-256=:" + sha256 + ":"},
      {"Content-Digest", "sha-512=:" + sha512 + ":, sha-256=:" + zerosDigest(QCryptographicHash::Sha256, 1) + ":"},
      {"Digest", "md5=abc, SHA-256=" + sha256},
  };
  for (const auto& [name, value] : headers) {
    SCOPED_TRACE(name);
    testing::ModelDownloadServer honest;
    honest.setHeader(name, value);
    // The model from the previous round would otherwise count as cached, and ensureModel would
    // answer without a download or a digest check.
    std::filesystem::remove(modelFileURL());
    ModelManager from(ModelManager::modelURLFor(QString::fromStdString(honest.address())));
    const auto download = start(from);
    ASSERT_TRUE(wait(download));
    ASSERT_TRUE(*download->result) << download->result->error().toStdString();
    EXPECT_TRUE(ModelManager::isModelCached());
  }
}

TEST_F(ModelManagerTest, AStalledDownloadEndsAndTheNextOneStartsAfresh) {
  server.setMode(Mode::stall, 50'000'000, 1'000'000);
  // The limit has to be far below the 60 seconds of wait(), so that the manager's own stall
  // handling ends the download and not the test's timeout.
  manager.setStallLimit(std::chrono::milliseconds(400));
  const auto stalled = start(manager);
  ASSERT_TRUE(wait(stalled));
  ASSERT_FALSE(*stalled->result);
  EXPECT_TRUE(server.stalled());
  // Were the manager still marked as downloading, the next call would join the dead transfer
  // instead of sending a request of its own.
  EXPECT_FALSE(manager.isDownloading());
  EXPECT_TRUE(partFiles().empty());
  ASSERT_FALSE(stalled->fractions.empty());
  // 1,000,000 of 50,000,000 bytes arrive, a fraction of about 0.02.
  EXPECT_LT(stalled->fractions.back(), 0.1);

  server.setMode(Mode::model);
  const auto again = start(manager);
  ASSERT_TRUE(wait(again));
  EXPECT_TRUE(*again->result);
  EXPECT_EQ(server.requests(), 2);
}

// The clean-up goes by the file name and not by the extension alone: the file with the model's
// prefix and a unique id is removed, while "notes.part" in the same folder stays. That is why the
// two paths are checked singly here and partFiles() is not used.
TEST_F(ModelManagerTest, PartFilesOfAnEarlierRunGoAtTheNextDownload) {
  std::filesystem::create_directories(modelFileURL().parent_path());
  const auto stale = modelFileURL().parent_path() / "Demucs6s-0B0E9C1C-0000-4000-8000-000000000000.part";
  const auto other = modelFileURL().parent_path() / "notes.part";
  std::ofstream(stale) << "half a model";
  std::ofstream(other) << "not ours";
  const auto download = start(manager);
  ASSERT_TRUE(wait(download));
  EXPECT_TRUE(*download->result);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(ModelManagerTest, AModelSetAsideIsDownloadedAgain) {
  const auto first = start(manager);
  ASSERT_TRUE(wait(first));
  ASSERT_TRUE(*first->result);
  // Setting aside empties the model path and leaves a file under the damaged name in the same
  // folder. A second call finds no model and returns false.
  EXPECT_TRUE(ModelManager::setAsideDamagedModel());
  EXPECT_FALSE(std::filesystem::exists(modelFileURL()));
  EXPECT_TRUE(std::filesystem::exists(modelFileURL().parent_path() / ModelManager::kDamagedModelName));
  EXPECT_FALSE(ModelManager::setAsideDamagedModel()) << "nothing left to set aside";
  const auto again = start(manager);
  ASSERT_TRUE(wait(again));
  EXPECT_TRUE(*again->result);
  // The second request proves that the file set aside no longer counts as the cached model.
  EXPECT_EQ(server.requests(), 2);
}

// The three headers are given in the order Repr-Digest, Content-Digest, Digest. Algorithm names
// match in either case, SHA-512 is preferred over SHA-256, and a malformed, wrongly sized or
// unsupported value yields no digest at all rather than an error.
TEST(ModelDigestTest, ReadsTheStrongestWellFormedOffer) {
  const QByteArray a256 = QCryptographicHash::hash("a", QCryptographicHash::Sha256);
  const QByteArray a512 = QCryptographicHash::hash("a", QCryptographicHash::Sha512);
  const QByteArray b256 = a256.toBase64(), b512 = a512.toBase64();
  struct Case {
    QByteArray repr, content, legacy;
    std::optional<QCryptographicHash::Algorithm> algorithm;
  };
  const std::vector<Case> cases = {
      {"sha-256=:" + b256 + ":", "", "", QCryptographicHash::Sha256},
      {"sha-256=:" + b256 + ":, sha-512=:" + b512 + ":", "", "", QCryptographicHash::Sha512},
      {"", "SHA-256=:" + b256 + ":", "", QCryptographicHash::Sha256},
      {"", "", "SHA-256=" + b256, QCryptographicHash::Sha256},
      {"sha-256=" + b256, "", "", std::nullopt},          // not a byte sequence
      {"sha-256=:" + b512 + ":", "", "", std::nullopt},   // the wrong length
      {"sha-256=:!!!:", "", "", std::nullopt},
      {"md5=:" + b256 + ":", "", "", std::nullopt},
      {"", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = ModelDigest::fromHeaders(c.repr, c.content, c.legacy);
    EXPECT_EQ(found.has_value(), c.algorithm.has_value()) << c.repr.toStdString() << c.legacy.toStdString();
    // When only one side has a value, the check above has already reported it, and neither empty
    // optional may be dereferenced.
    if (found && c.algorithm) {
      EXPECT_EQ(found->algorithm, *c.algorithm);
    }
  }
  ModelDigest digest(ModelDigest::fromHeaders("sha-256=:" + b256 + ":", "", ""));
  digest.add("a");
  EXPECT_TRUE(digest.matches());
  // Asking for a match does not end the digest: further bytes are still added, so it now covers
  // "ab" and no longer fits the digest of "a".
  digest.add("b");
  EXPECT_FALSE(digest.matches());
  EXPECT_TRUE(ModelDigest(std::nullopt).matches()) << "nothing to check";
}

TEST_F(ModelManagerTest, AnUnreachableServerIsAnError) {
  // Nothing is expected to listen on port 1, so the connection itself fails and no HTTP answer
  // exists. The error must still arrive through the result callback.
  ModelManager nowhere(ModelManager::modelURLFor("http://127.0.0.1:1"));
  const auto download = start(nowhere);
  ASSERT_TRUE(wait(download));
  EXPECT_FALSE(*download->result);
  EXPECT_TRUE(partFiles().empty());
}

}  // namespace
}  // namespace pelorin::stems

