#pragma once
// main() for benchmarks whose code under test needs a Qt application (queued
// signals, timers, QObject clean-up): one QCoreApplication, then the
// benchmarks.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace pelorin::bench {

inline int runBenchmarksInQtApplication(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace pelorin::bench
