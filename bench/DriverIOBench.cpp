// Cost of the driver's two I/O operations on a 512-frame block, as a fraction
// of the block's real-time duration at 48 kHz; the baseline is a plain copy
// of the same block, measured in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "PelorinSharedRing.h"
#include "PluginInterface.h"

namespace {

using namespace pelorin;
using namespace pelorin::plugin;

constexpr std::uint32_t kRate = 48000, kBlock = 512;

// One load of the driver, initialised without a host, rings in a temporary folder.
struct LoadedDriver {
  LoadedDriver() {
    char pattern[] = "/tmp/pelorin-bench-XXXXXX";
    dir = mkdtemp(pattern);
    ::setenv("PELORIN_RING_DIR", dir.c_str(), 1);
    library = dlopen(PELORIN_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    static cf::UUIDObject type = cf::constantUUID(kPlugInTypeUUID);
    auto create = reinterpret_cast<FactoryFunction>(dlsym(library, "Pelorin_Create"));
    auto* base = static_cast<DriverInterface**>(create(nullptr, &type));
    void* out = nullptr;
    (*base)->QueryInterface(base, kDriverInterfaceUUID, &out);
    driver = static_cast<DriverRef>(out);
    (*driver)->Initialize(driver, &host);
    (*driver)->StartIO(driver, 2, 1);
    const int fd = ::open((dir / "pelorin_mic.shm").c_str(), O_RDWR);
    mic = static_cast<ring::PelorinSharedMic*>(
        ::mmap(nullptr, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
  }
  ~LoadedDriver() {
    ::munmap(mic, ring::kFileSize);
    dlclose(library);
    std::filesystem::remove_all(dir);
  }
  // Only a log sink, so the driver's first log lines do not reach the console.
  HostInterface host{nullptr, nullptr, nullptr, [](HostRef, LogLevel, const char*) {}};
  std::filesystem::path dir;
  void* library = nullptr;
  DriverRef driver = nullptr;
  ring::PelorinSharedMic* mic = nullptr;
};

void report(benchmark::State& state) {
  state.counters["realtime_fraction"] = benchmark::Counter(
      double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyBaseline(benchmark::State& state) {
  std::vector<float> from(2 * kBlock, 0.5f), to(2 * kBlock);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(float));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(BM_CopyBaseline);

void BM_WriteMix(benchmark::State& state) {
  LoadedDriver loaded;
  std::vector<float> mix(2 * kBlock, 0.5f);
  for (auto _ : state)
    (*loaded.driver)->DoIOOperation(loaded.driver, 2, 4, 1, io::kWriteMix, kBlock, nullptr, mix.data(), nullptr);
  report(state);
}
BENCHMARK(BM_WriteMix);

void BM_ReadInput(benchmark::State& state) {
  LoadedDriver loaded;
  std::vector<float> input(2 * kBlock);
  std::int64_t head = 0;
  for (auto _ : state) {
    head += kBlock;  // the program keeps one block ahead
    ring::atomicField(loaded.mic->writeHead).store(head, std::memory_order_release);
    (*loaded.driver)->DoIOOperation(loaded.driver, 2, 3, 1, io::kReadInput, kBlock, nullptr, input.data(), nullptr);
    benchmark::DoNotOptimize(input.data());
  }
  report(state);
}
BENCHMARK(BM_ReadInput);

}  // namespace

BENCHMARK_MAIN();
