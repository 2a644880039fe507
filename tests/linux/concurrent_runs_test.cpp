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

struct UnlockableCase {
  const char* name;
  int nth;         // the flock call that fails: the destination's is the first
  bool mentioned;  // whether the run says it goes on unguarded
  friend void PrintTo(const UnlockableCase& c, std::ostream* os) { *os << c.name; }
};

class UnlockableTest : public MirrorTest, public testing::WithParamInterface<UnlockableCase> {};

// NFS without its lock daemon answers ENOLCK: the run goes on all the same.
TEST_P(UnlockableTest, AMediumThatCannotLockDoesNotStopARun) {
  const UnlockableCase& c = GetParam();
  write_file(src / "a.txt", "a");
  write_file(bak / "stale", "s");
  const std::string fault = "MIRT_FAULTS=flock " + std::to_string(c.nth) + " ENOLCK " + arg(tree.root());
  const ProcessResult result = run_process(
      {"env", std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY, fault, engine_program(), arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(bak), snapshot(src));
  const std::string said = "mirt: flock(" + arg(bak) + "): No locks available; a second run into it would not be kept out\n";
  EXPECT_EQ(result.err.find(said) == 0, c.mentioned) << result.err;
  EXPECT_EQ(split_run_line(result.err).before, c.mentioned ? said : "") << result.err;
}

INSTANTIATE_TEST_SUITE_P(Calls, UnlockableTest,
                         testing::Values(UnlockableCase{"the_destination", 1, true},
                                         UnlockableCase{"a_directory_above_it", 2, false}),
                         case_name<UnlockableCase>);

}  // namespace
}  // namespace mirt::test
