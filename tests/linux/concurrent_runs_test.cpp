// Two runs at once: the first is held right after it opened a file of its
// source to copy, by the preloaded fault library, while the test starts a
// second run, or kills the first.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "linux/staged_run.h"
#include "support/concurrent_runs.h"

namespace mirt::test {
namespace {

// Runs the engine with `args`, held after its third source file is open
// until `act` has run; `act` is given the run's process id.
template <typename Act>
Overlap run_held(const fs::path& tree, const std::vector<std::string>& args, const fs::path& source, Act act) {
  const fs::path held = tree / "held";
  // The marker holds the engine's process id, the parent of the shell that
  // waits; it is put in place whole, so the test never reads it half written.
  const std::string wait = "echo $PPID > '" + arg(held) + ".new' && mv '" + arg(held) + ".new' '" + arg(held) +
                           "'; n=0; while [ -e '" + arg(held) + "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done";
  Overlap seen;
  std::thread run([&] { seen.first = mirt_staged(args, "open", 3, arg(source) + "/", wait); });
  for (int waited = 0; waited < 1200 && !fs::exists(held); ++waited) usleep(50000);
  seen.held = fs::exists(held);
  if (seen.held) {
    std::ifstream(held) >> seen.first_process;
    act(seen);
  }
  fs::remove(held);
  run.join();
  return seen;
}

TEST_P(ConcurrentRunTest, OnlyOneRunWorksInABackupAtATime) {
  const ConcurrentCase& c = GetParam();
  const Overlap seen = run_held(tree.root(), first_args(c), below(src, c.first), [&](Overlap& overlap) {
    overlap.before = trees();
    overlap.second = mirt(second_args(c));
    overlap.after = trees();
  });
  expect_outcome(seen, c);
}

INSTANTIATE_TEST_SUITE_P(Runs, ConcurrentRunTest, testing::ValuesIn(kConcurrentCases), case_name<ConcurrentCase>);

TEST_F(ConcurrentRunTest, AKilledRunLeavesNothingThatBlocksTheNext) {
  const Overlap seen = run_held(tree.root(), {arg(src), arg(bak), "restore"}, src, [](Overlap& overlap) {
    kill(static_cast<pid_t>(overlap.first_process), SIGKILL);
  });
  ASSERT_TRUE(seen.held);
  EXPECT_EQ(seen.first.status, 128 + SIGKILL) << seen.first.err;
  const ProcessResult next = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(snapshot(bak), snapshot(src)) << "the backup holds more than its source: a lock left behind?";
}

}  // namespace
}  // namespace mirt::test
