#pragma once
// Loads the built PelorinDriver library afresh for each test (so every test
// starts from the driver's initial state), initialises it with a recording
// fake host on a manual host clock, and keeps its ring files in a temporary
// folder of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DriverConstants.h"
#include "PelorinSharedRing.h"
#include "PluginInterface.h"

namespace pelorin::driver::testing {

using namespace plugin;

struct Notice {
  ObjectID object;
  std::vector<PropertyAddress> addresses;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// The host interface with every call recorded.
class FakeHost {
 public:
  explicit FakeHost(bool withClock = true);
  HostRef ref() const { return &table_.table; }

  std::atomic<std::uint64_t> now{1'000'000'000};
  std::vector<Notice> notices() const;
  std::vector<std::string> logLines() const;
  bool logged(const std::string& line) const;
  void clear();

 private:
  struct Table {
    HostInterface table;
    FakeHost* self;
  };
  static FakeHost& of(HostRef host) { return *reinterpret_cast<const Table*>(host)->self; }

  Table table_;
  mutable std::mutex mutex_;
  std::vector<Notice> notices_;
  std::vector<std::string> lines_;
};

// One load of the library: dlopen on construction, dlclose on destruction.
class DriverLibrary {
 public:
  DriverLibrary();
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  FactoryFunction factory(const char* name) const;
  // The driver interface, from the factory and QueryInterface.
  DriverRef driver() const;
  static bool isLoaded();

 private:
  void* handle_ = nullptr;
};

// Maps a ring file of the test for reading and writing it as the program would.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path);
  ~MappedFile();
  void* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void* data_ = nullptr;
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Initialize with `host_` (after optional preparation of the ring folder).
  void initialize();

  DriverInterface& ops() const { return **driver_; }
  ring::PelorinSharedAudio& outputRing();
  ring::PelorinSharedMic& micRing();
  std::filesystem::path outputPath() const { return ringDir_ / "pelorin_audio.shm"; }
  std::filesystem::path micPath() const { return ringDir_ / "pelorin_mic.shm"; }

  OSStatus get(ObjectID object, PropertySelector selector, PropertyScope scope, void* out, std::uint32_t size,
               std::uint32_t* outSize = nullptr);
  template <typename T>
  T value(ObjectID object, PropertySelector selector, PropertyScope scope = scope::kGlobal) {
    T v{};
    std::uint32_t size = 0;
    EXPECT_EQ(get(object, selector, scope, &v, sizeof v, &size), status::kNoError);
    EXPECT_EQ(size, sizeof v);
    return v;
  }
  template <typename T>
  OSStatus set(ObjectID object, PropertySelector selector, const T& v, PropertyScope scope = scope::kGlobal,
               std::uint32_t size = sizeof(T)) {
    const PropertyAddress address{selector, scope, element::kMain};
    return ops().SetPropertyData(driver_, object, 0, &address, 0, nullptr, size, &v);
  }
  std::string stringValue(ObjectID object, PropertySelector selector);

  std::filesystem::path ringDir_;
  FakeHost host_;
  std::unique_ptr<DriverLibrary> library_;
  DriverRef driver_ = nullptr;

 private:
  std::unique_ptr<MappedFile> output_;
  std::unique_ptr<MappedFile> mic_;
};

}  // namespace pelorin::driver::testing
