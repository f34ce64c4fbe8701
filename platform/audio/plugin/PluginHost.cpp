// Loading and unloading driver bundles, forwarding property calls, and the
// listeners of the drivers' news.
#include "PluginHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "DriverBundle.h"
#include "PluginHostState.h"

namespace pelorin::sim {

using namespace plugin;

namespace {

constinit cf::UUIDObject gPlugInType = cf::constantUUID(kPlugInTypeUUID);
// Bounds both a single owned-objects list and the whole walk, so a driver that keeps reporting new
// objects cannot hold up loading.
constexpr std::size_t kMaxObjects = 256;

// Accepts a value only when the driver wrote exactly sizeof(T) bytes; an error or any other size
// gives nullopt, never a half-filled value.
template <typename T>
std::optional<T> readValue(DriverRef driver, ObjectID object, PropertySelector selector) {
  const PropertyAddress address{selector, scope::kGlobal, element::kMain};
  T value{};
  std::uint32_t size = 0;
  if ((*driver)->GetPropertyData(driver, object, getpid(), &address, 0, nullptr, sizeof value, &size, &value) !=
          status::kNoError ||
      size != sizeof value)
    return std::nullopt;
  return value;
}

// Asks for the size first, then for the data. A reported size of 2000 ids is cut to 256, and a
// failure in either call reads as an empty list.
std::vector<ObjectID> readObjectList(DriverRef driver, ObjectID object) {
  const PropertyAddress address{property::kOwnedObjects, scope::kGlobal, element::kMain};
  std::uint32_t size = 0;
  if ((*driver)->GetPropertyDataSize(driver, object, getpid(), &address, 0, nullptr, &size) != status::kNoError)
    return {};
  std::vector<ObjectID> ids(std::min<std::size_t>(size / sizeof(ObjectID), kMaxObjects));
  std::uint32_t got = 0;
  const auto bytes = static_cast<std::uint32_t>(ids.size() * sizeof(ObjectID));
  if ((*driver)->GetPropertyData(driver, object, getpid(), &address, 0, nullptr, bytes, &got, ids.data()) !=
      status::kNoError)
    return {};
  // The driver may return fewer bytes than it announced; a count above the buffer's size is held
  // to the buffer.
  ids.resize(std::min<std::size_t>(got, bytes) / sizeof(ObjectID));
  return ids;
}

}  // namespace

PluginHostState::PluginHostState(PluginHost::Options opts)
    : options(std::move(opts)),
      clock(options.clock ? *options.clock : RealAudioClock::shared()),
      notifications([this](const PropertyNotice& notice) { deliver(notice); }) {}

// The plug-in object first, then what each object owns, depth first.
std::vector<DriverObject> PluginHostState::discoverObjects(DriverRef driver) const {
  std::vector<DriverObject> objects;
  std::set<ObjectID> seen;
  std::vector<ObjectID> pending{kPlugInObject};
  while (!pending.empty() && objects.size() < kMaxObjects) {
    const ObjectID id = pending.back();
    pending.pop_back();
    // An object reached twice is listed once, which also ends the walk when objects own each other
    // in a circle.
    if (!seen.insert(id).second) continue;
    objects.push_back(DriverObject{id, readValue<ClassID>(driver, id, property::kClass).value_or(0),
                                   readValue<ClassID>(driver, id, property::kBaseClass).value_or(0),
                                   readValue<ObjectID>(driver, id, property::kOwner).value_or(kUnknownObject)});
    const auto owned = readObjectList(driver, id);
    // Pushed in reverse because the stack pops from the back: for owned objects 2 and 3, object 2
    // and all below it come before 3.
    pending.insert(pending.end(), owned.rbegin(), owned.rend());
  }
  return objects;
}

// Goes from property list to library, factory, driver interface, Initialize and finally object
// discovery; each step needs the one before. The record is returned only when all have succeeded,
// and the caller adds it to the driver list.
std::expected<std::unique_ptr<LoadedRecord>, std::string> PluginHostState::loadBundle(
    const std::filesystem::path& bundlePath) {
  auto bundle = DriverBundle::read(bundlePath);
  if (!bundle) return std::unexpected(bundle.error());
  // RTLD_NOW makes an unresolved symbol fail here instead of in a later call, and RTLD_LOCAL keeps
  // one driver's symbols from satisfying another's.
  void* library = dlopen(bundle->executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::unexpected(std::string("cannot open the library: ") + dlerror());
  auto record = std::make_unique<LoadedRecord>();
  record->library = library;
  // Closes the library for every failure after it was opened. Once Initialize has been tried, the
  // interface must be released before this runs, since its code lives in the library.
  auto fail = [&](std::string reason) {
    dlclose(library);
    return std::unexpected(std::move(reason));
  };
  auto factory = reinterpret_cast<FactoryFunction>(dlsym(library, bundle->factoryName.c_str()));
  if (!factory) return fail("the library exports no " + bundle->factoryName);
  auto* base = static_cast<DriverInterface**>(factory(nullptr, &gPlugInType));
  if (!base || !*base || !(*base)->QueryInterface) return fail("the factory returned no interface");
  void* queried = nullptr;
  if ((*base)->QueryInterface(base, kDriverInterfaceUUID, &queried) != status::kNoError || !queried)
    return fail("the plug-in has no driver interface");

  record->executablePath = bundle->executablePath;
  // Taken before Initialize, so a driver that fails there still uses up an id.
  record->info.id = nextDriverId++;
  record->info.bundlePath = bundlePath;
  record->info.factoryName = bundle->factoryName;
  record->info.driver = static_cast<DriverRef>(queried);
  // The bridge must exist before Initialize, which receives its table and may already send news
  // carrying this id. The record owns it, so it lasts as long as the loaded driver.
  record->bridge = makeHostBridge(*this, record->info.id);
  const OSStatus result = (*record->info.driver)->Initialize(record->info.driver, &record->bridge->table);
  if (result != status::kNoError) {
    (*record->info.driver)->Release(record->info.driver);
    return fail("Initialize failed with status " + fourccToString(static_cast<FourCC>(result)));
  }
  // Only an initialized driver is asked for its objects. The list is a picture of this moment and
  // is not refreshed here.
  record->info.objects = discoverObjects(record->info.driver);
  return record;
}

// Releases the interface while its code is still mapped, then closes the library. Clients must be
// detached first, and the record must not be used for calls afterwards.
void PluginHostState::unloadRecord(LoadedRecord& record) {
  (*record.info.driver)->Release(record.info.driver);
  dlclose(record.library);
  // A library that stays mapped would keep its state into the next load.
  if (void* still = dlopen(record.executablePath.c_str(), RTLD_NOLOAD | RTLD_LAZY)) {
    hostLog.error("%s stays loaded after unloading; its state carries over", record.executablePath.c_str());
    // RTLD_NOLOAD loads nothing, but success still adds a reference, which is given back here.
    dlclose(still);
  }
}

// Calls the listeners on the calling thread from a copy of the list, with listenersMutex free, so
// a listener may add or remove listeners. The flag skips an entry removed since the copy was made.
void PluginHostState::announce(DriversEvent event) {
  std::vector<std::shared_ptr<ListenerEntry>> copy;
  {
    std::lock_guard lock(listenersMutex);
    copy = listeners;
  }
  for (const auto& entry : copy)
    if (entry->drivers && !entry->removed.load()) entry->drivers(event);
}

void PluginHostState::deliver(const PropertyNotice& notice) {
  // Held through all the callbacks, so that removeListener can wait for a running delivery by
  // taking it.
  std::lock_guard delivering(deliveryMutex);
  std::vector<std::shared_ptr<ListenerEntry>> copy;
  {
    std::lock_guard lock(listenersMutex);
    copy = listeners;
  }
  const std::vector<PropertyAddress> addresses(notice.addresses.begin(),
                                               notice.addresses.begin() + notice.addressCount);
  for (const auto& entry : copy)
    if (entry->properties && !entry->removed.load()) entry->properties(notice.driver, notice.object, addresses);
}

// The caller must hold driversMutex, and the pointer is good only while it does; an unknown id
// gives null.
const LoadedRecord* PluginHostState::find(DriverId id) const {
  for (const auto& record : drivers)
    if (record->info.id == id) return record.get();
  return nullptr;
}

PluginHost::PluginHost(Options options) : impl_(std::make_unique<PluginHostState>(std::move(options))) {}

// Unloads while the state is still whole, because unloading needs its notification thread,
// listeners and mutexes.
PluginHost::~PluginHost() { unloadAll(); }

std::filesystem::path PluginHost::pluginFolderIn(const std::filesystem::path& systemRoot) {
  return systemRoot / "Library" / "Audio" / "Plug-Ins" / "HAL";
}

std::vector<LoadFailure> PluginHost::load() {
  std::vector<std::filesystem::path> bundles;
  // With an error code, a folder that cannot be opened gives an empty walk instead of an
  // exception, and so no failures.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(impl_->options.pluginFolder, error))
    if (entry.path().extension() == ".driver" && entry.is_directory()) bundles.push_back(entry.path());
  // Directory order is unspecified; sorting makes the load order, and with it the order of ids,
  // repeatable.
  std::sort(bundles.begin(), bundles.end());

  std::vector<LoadFailure> failures;
  bool loadedAny = false;
  for (const auto& path : bundles) {
    {
      // Bundles already loaded are skipped, so a second call picks up only new ones and those that
      // failed before.
      std::shared_lock lock(impl_->driversMutex);
      if (std::any_of(impl_->drivers.begin(), impl_->drivers.end(),
                      [&](const auto& r) { return r->info.bundlePath == path; }))
        continue;
    }
    auto record = impl_->loadBundle(path);
    if (!record) {
      impl_->hostLog.error("Cannot load %s: %s", path.c_str(), record.error().c_str());
      failures.push_back({path, record.error()});
      continue;
    }
    // Locked only to add the finished record: the driver's own code ran above without
    // driversMutex.
    std::unique_lock lock(impl_->driversMutex);
    impl_->drivers.push_back(std::move(*record));
    loadedAny = true;
  }
  // Sent once for the whole batch, after the lock is gone, so listeners can ask for the drivers.
  if (loadedAny) impl_->announce(DriversEvent::Loaded);
  return failures;
}

// Detaches clients, delivers the waiting news, announces the unload, then detaches again and
// unloads. The announcement comes while the drivers are still loaded, so listeners can let go of
// what they hold.
void PluginHost::unloadAll() {
  {
    std::lock_guard control(impl_->controlMutex);
    impl_->detachAllLocked();
  }
  // Deliver what the drivers said while loaded, with no host lock held, so
  // that listeners may still call in.
  impl_->notifications.flush();
  {
    std::shared_lock lock(impl_->driversMutex);
    // With nothing loaded there is no announcement, so a repeated call is quiet.
    if (impl_->drivers.empty()) return;
  }
  impl_->announce(DriversEvent::WillUnload);
  // Clients attached meanwhile go too; nobody can attach past controlMutex.
  std::lock_guard control(impl_->controlMutex);
  impl_->detachAllLocked();
  // The exclusive lock waits for readers to finish, so no record is unloaded while one is looking
  // at it.
  std::unique_lock lock(impl_->driversMutex);
  for (auto& record : impl_->drivers) impl_->unloadRecord(*record);
  impl_->drivers.clear();
}

// Reloaded drivers get new ids, because the counter carries on; an id kept from before finds
// nothing.
std::vector<LoadFailure> PluginHost::restart() {
  unloadAll();
  return load();
}

// Returns copies that stay readable after the lock is gone, but the driver reference inside each
// is usable only until that driver is unloaded.
std::vector<LoadedDriver> PluginHost::drivers() const {
  std::shared_lock lock(impl_->driversMutex);
  std::vector<LoadedDriver> out;
  for (const auto& record : impl_->drivers) out.push_back(record->info);
  return out;
}

std::optional<LoadedDriver> PluginHost::driver(DriverId id) const {
  std::shared_lock lock(impl_->driversMutex);
  const LoadedRecord* record = impl_->find(id);
  return record ? std::optional(record->info) : std::nullopt;
}

ListenerToken PluginHostState::addListener(std::shared_ptr<ListenerEntry> entry) {
  std::lock_guard lock(listenersMutex);
  entry->token = nextToken++;
  listeners.push_back(entry);
  return entry->token;
}

// Sets only the property callback; announce passes over such an entry, as deliver does over one
// from addDriversListener.
ListenerToken PluginHost::addPropertyListener(PropertiesChanged listener) {
  auto entry = std::make_shared<ListenerEntry>();
  entry->properties = std::move(listener);
  return impl_->addListener(std::move(entry));
}

ListenerToken PluginHost::addDriversListener(std::function<void(DriversEvent)> listener) {
  auto entry = std::make_shared<ListenerEntry>();
  entry->drivers = std::move(listener);
  return impl_->addListener(std::move(entry));
}

void PluginHost::removeListener(ListenerToken token) {
  {
    std::lock_guard lock(impl_->listenersMutex);
    auto it = std::find_if(impl_->listeners.begin(), impl_->listeners.end(),
                           [&](const auto& entry) { return entry->token == token; });
    if (it == impl_->listeners.end()) return;
    (*it)->removed.store(true);
    // Erasing does not reach a copy of the list that a delivery has already made; the flag set
    // above does.
    impl_->listeners.erase(it);
  }
  // Wait out a delivery in progress, unless this is that delivery.
  if (!impl_->notifications.onDeliveryThread()) std::lock_guard wait(impl_->deliveryMutex);
}

void PluginHost::flushNotifications() { impl_->notifications.flush(); }

std::uint64_t PluginHost::droppedNotifications() const { return impl_->notifications.dropped(); }

}  // namespace pelorin::sim
