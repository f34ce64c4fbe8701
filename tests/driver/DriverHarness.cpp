/*
 * Supports the driver tests with a fake host, a freshly loaded library and views of the ring
 * files. FakeHost fills in a host function table whose callbacks find their way back to the object
 * and record what the driver sends, under a mutex, while DriverLibrary goes from the factory to
 * the driver interface. DriverTest ties them together: SetUp makes the ring folder and loads the
 * library, initialize() hands over the host, and the ring accessors map the files on first use. A
 * test must therefore initialize before it touches a ring.
 */
#include "DriverHarness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace pelorin::driver::testing {

FakeHost::FakeHost(bool withClock) {
  // The callbacks get only a HostRef. It points at the first member of Table, so of() can cast it
  // back to the whole Table and read self from behind it.
  table_.self = this;
  table_.table.PropertiesChanged = [](HostRef host, ObjectID object, std::uint32_t count,
                                      const PropertyAddress* addresses) -> OSStatus {
    FakeHost& self = of(host);
    std::lock_guard lock(self.mutex_);
    // The addresses are copied, so the notice stays valid after the driver's array is gone.
    self.notices_.push_back(Notice{object, std::vector<PropertyAddress>(addresses, addresses + count)});
    return status::kNoError;
  };
  if (withClock) {
    table_.table.GetHostTime = [](HostRef host) { return of(host).now.load(); };
    // A ratio of one to one means that values of `now` need no scaling.
    table_.table.GetHostTimebase = [](HostRef, std::uint32_t* numerator, std::uint32_t* denominator) {
      *numerator = 1;
      *denominator = 1;
    };
  }
  table_.table.WriteLog = [](HostRef host, LogLevel, const char* message) {
    FakeHost& self = of(host);
    std::lock_guard lock(self.mutex_);
    self.lines_.emplace_back(message);
  };
}

std::vector<Notice> FakeHost::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

std::vector<std::string> FakeHost::logLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool FakeHost::logged(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void FakeHost::clear() {
  std::lock_guard lock(mutex_);
  notices_.clear();
  lines_.clear();
}

DriverLibrary::DriverLibrary() {
  handle_ = dlopen(PELORIN_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle_, nullptr) << dlerror();
}

DriverLibrary::~DriverLibrary() {
  if (handle_) dlclose(handle_);
  // The next load must start from fresh state.
  EXPECT_FALSE(isLoaded()) << "the driver library stayed loaded";
}

bool DriverLibrary::isLoaded() {
  // RTLD_NOLOAD yields a handle only if the library is already resident, and that handle counts as
  // one more reference. Closing it at once keeps the question from holding the library in memory.
  void* handle = dlopen(PELORIN_DRIVER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

FactoryFunction DriverLibrary::factory(const char* name) const {
  return handle_ ? reinterpret_cast<FactoryFunction>(dlsym(handle_, name)) : nullptr;
}

DriverRef DriverLibrary::driver() const {
  static cf::UUIDObject type = cf::constantUUID(kPlugInTypeUUID);
  FactoryFunction create = factory("Pelorin_Create");
  if (!create) return nullptr;
  auto* base = static_cast<DriverInterface**>(create(nullptr, &type));
  if (!base) return nullptr;
  // QueryInterface takes a reference that nobody here gives back, so a test starts with a count of
  // one.
  void* out = nullptr;
  (*base)->QueryInterface(base, kDriverInterfaceUUID, &out);
  return static_cast<DriverRef>(out);
}

MappedFile::MappedFile(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  void* data = ::mmap(nullptr, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  // MAP_FAILED is not a null pointer. Turning it into null lets the bool operator and the
  // destructor use one test; the mapping itself outlives the closed descriptor.
  data_ = data == MAP_FAILED ? nullptr : data;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, ring::kFileSize);
}

void DriverTest::SetUp() {
  char pattern[] = "/tmp/pelorin-driver-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  ringDir_ = pattern;
  ::setenv("PELORIN_RING_DIR", ringDir_.c_str(), 1);
  // The library is loaded after the variable is set, so the driver sees the test's folder however
  // early it looks.
  library_ = std::make_unique<DriverLibrary>();
  driver_ = library_->driver();
  ASSERT_NE(driver_, nullptr);
}

void DriverTest::TearDown() {
  // The order matters: mappings go first, then the library while its folder still exists, and the
  // folder last. The error code keeps a failed removal from throwing.
  output_.reset();
  mic_.reset();
  library_.reset();
  ::unsetenv("PELORIN_RING_DIR");
  std::error_code error;
  std::filesystem::remove_all(ringDir_, error);
}

void DriverTest::initialize() {
  ASSERT_EQ(ops().Initialize(driver_, host_.ref()), status::kNoError);
}

ring::PelorinSharedAudio& DriverTest::outputRing() {
  // Mapping waits for the first call because the file must exist by then.
  if (!output_) output_ = std::make_unique<MappedFile>(outputPath());
  EXPECT_TRUE(*output_);
  return *static_cast<ring::PelorinSharedAudio*>(output_->data());
}

ring::PelorinSharedMic& DriverTest::micRing() {
  if (!mic_) mic_ = std::make_unique<MappedFile>(micPath());
  EXPECT_TRUE(*mic_);
  return *static_cast<ring::PelorinSharedMic*>(mic_->data());
}

OSStatus DriverTest::get(ObjectID object, PropertySelector selector, PropertyScope scope, void* out,
                         std::uint32_t size, std::uint32_t* outSize) {
  const PropertyAddress address{selector, scope, element::kMain};
  std::uint32_t ignored = 0;
  return ops().GetPropertyData(driver_, object, 0, &address, 0, nullptr, size, outSize ? outSize : &ignored, out);
}

std::string DriverTest::stringValue(ObjectID object, PropertySelector selector) {
  // The query hands over a reference, so the text is copied out before the release.
  const auto ref = value<cf::StringRef>(object, selector);
  std::string text(cf::stringView(ref));
  cf::release(ref);
  return text;
}

}  // namespace pelorin::driver::testing
