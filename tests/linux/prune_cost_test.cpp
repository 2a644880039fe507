// What removals cost: each one is decided by one fresh lookup of its name,
// never by reading the source directory's listing again. Counted in system
// calls with strace, not timed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/mirror_fixture.h"
#include "support/strace_counts.h"

namespace mirt::test {
namespace {

void touch(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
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
  std::map<std::string, long> calls = system_call_counts(summary);
  // And one for each probe the run makes and removes in the destination
  // root, a file and a link.
  EXPECT_EQ(calls["unlinkat"], kRemoved + 2) << summary;
  // Each listing of the big directory takes about 50 calls: one for the
  // copy, one for the prune, one for the lookups' shortcut. A listing read
  // again per removal would take 50,000.
  EXPECT_LT(calls["getdents64"], 500) << summary;
  EXPECT_GT(calls["getdents64"], 0) << "strace's summary was not understood:\n" << summary;
}

}  // namespace
}  // namespace mirt::test
