// What removals cost: each one is decided by one fresh lookup of its name,
// never by reading the source directory's listing again. Counted in system
// calls with strace, not timed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

void touch(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

// The number of calls strace -c counted for one system call.
long calls_of(const std::string& summary, const std::string& call) {
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string percent, seconds, per_call, calls, errors_or_name, name;
    fields >> percent >> seconds >> per_call >> calls >> errors_or_name;
    if (!(fields >> name)) name = errors_or_name;
    if (name == call) return std::stol(calls);
  }
  return 0;
}

TEST_F(MirrorTest, AThousandRemovalsInAHundredThousandEntryDirectoryCostAThousandLookups) {
  constexpr int kEntries = 100000, kRemoved = 1000;
  fs::create_directories(src / "big");
  fs::create_directories(bak / "big");
  // The backup is written last, so the first backup's newer-only rule copies nothing.
  for (int i = kRemoved; i < kEntries; ++i) touch(src / "big" / ("entry-" + std::to_string(i)));
  for (int i = 0; i < kEntries; ++i) touch(bak / "big" / ("entry-" + std::to_string(i)));
  const fs::path counts = tree / "strace.txt";
  const ProcessResult result =
      run_process({"strace", "-f", "-c", "-o", arg(counts), engine_program(), arg(src), arg(bak)});
  if (result.status == 127 || !fs::exists(counts)) GTEST_SKIP() << "strace cannot run here: " << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(removal_lines(result.out).size(), static_cast<std::size_t>(kRemoved));
  const std::string summary = read_file(counts);
  // And one for the probe the run makes and removes in the destination root.
  EXPECT_EQ(calls_of(summary, "unlinkat"), kRemoved + 1) << summary;
  // Each listing of the big directory takes about 50 calls: one for the
  // copy, one for the prune, one for the lookups' shortcut. A listing read
  // again per removal would take 50,000.
  EXPECT_LT(calls_of(summary, "getdents64"), 500) << summary;
  EXPECT_GT(calls_of(summary, "getdents64"), 0) << "strace's summary was not understood:\n" << summary;
}

}  // namespace
}  // namespace mirt::test
