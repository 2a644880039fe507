#pragma once
// What `strace -c` counted, read back from its summary table: the number of
// calls of each system call.

#include <map>
#include <sstream>
#include <string>

namespace mirt::test {

inline std::map<std::string, long> system_call_counts(const std::string& summary) {
  std::map<std::string, long> counts;
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string percent, seconds, per_call, calls, errors_or_name, name;
    fields >> percent >> seconds >> per_call >> calls >> errors_or_name;
    if (!(fields >> name)) name = errors_or_name;
    if (calls.empty() || calls.find_first_not_of("0123456789") != std::string::npos || name == "total") continue;
    counts[name] = std::stol(calls);
  }
  return counts;
}

}  // namespace mirt::test
