#pragma once
// What benchmarks read of other processes and of the machine from /proc: a
// process's (or one of its threads') CPU time so far, and the load beside
// which a figure was measured.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelorin::bench {

// User plus system CPU time a process (or with `thread`, one of its threads)
// has used so far, in seconds; -1 when it is gone. A process's figure keeps
// the time of its threads that have ended.
inline double cpuSeconds(long pid, long thread = 0) {
  std::ifstream file("/proc/" + std::to_string(pid) + (thread ? "/task/" + std::to_string(thread) : std::string()) +
                     "/stat");
  std::string line;
  if (!std::getline(file, line)) return -1;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // After the name: state is field 3, utime field 14, stime field 15.
  if (values.size() < 13) return -1;
  const double ticks = std::stod(values[11]) + std::stod(values[12]);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The machine's one-minute load average (-1 when unknown).
inline double loadAverage() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace pelorin::bench
