// The look-ahead fetches the walks' answers and the copier copies files on
// other threads; what a run writes and does must not depend on how many. The
// same run is made with no workers (the walk doing everything itself), with
// one and with many, over the same backup, with failures injected on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/strace_counts.h"

namespace mirt::test {
namespace {

struct Mode {
  const char* name;
  std::vector<std::string> extra;  // after the two directories
  bool into_empty;                 // a first backup into a missing to_dir
  friend void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }
};

// The entries in which two accounts of a tree differ, for a readable failure.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string found;
  for (const auto& [path, what] : a) {
    const auto other = b.find(path);
    if (other == b.end())
      found += path + ": only in the first\n";
    else if (other->second != what)
      found += path + ": " + what.substr(0, 40) + " | " + other->second.substr(0, 40) + "\n";
  }
  for (const auto& [path, what] : b)
    if (!a.count(path)) found += path + ": only in the second\n";
  return found;
}

class WorkerCountTest : public MirrorTest, public testing::WithParamInterface<Mode> {
 protected:
  WorkerCountTest() {
    for (int d = 0; d < 30; ++d) {
      const fs::path dir = src / ("d" + std::to_string(d % 6)) / ("e" + std::to_string(d));
      for (int f = 0; f < 25; ++f) write_file(dir / ("f" + std::to_string(f) + ".txt"), std::string(f * 7, 'x'));
    }
    write_file(src / "d1" / "only_in_source" / "n.txt", "new");
    write_file(src / "d2" / "becomes_a_file", "file in the source");
    fs::create_directories(src / "d3" / "a_link_in_the_backup" / "inner");
    write_file(src / "d4" / "shown" / "a.txt", "a");
    write_file(src / "d5" / "fails" / "z.txt", "z");
    // Else the first run alone may find the source just changed and list
    // its folders again, which the later runs do not.
    wait_until_settled(src);
  }

  // The backup as the last run left it, then changed the same way each time.
  void prepare_backup() {
    fs::remove_all(bak);
    if (GetParam().into_empty) return;
    const ProcessResult first = mirt({arg(src), arg(bak)});
    ASSERT_EQ(first.status, 0) << first.err;
    fs::remove_all(bak / "d1" / "only_in_source");
    for (int d = 0; d < 30; d += 4) {
      const fs::path dir = bak / ("d" + std::to_string(d % 6)) / ("e" + std::to_string(d));
      write_file(dir / "f3.txt", "changed");
      set_local_time(dir / "f3.txt", 2003, 4, 5, 6, 7, 8);
      write_file(dir / "stale.txt", "gone from the source");
      write_file(dir / "stale_dir" / "s.txt", "gone too");
    }
    fs::remove_all(bak / "d2" / "becomes_a_file");
    fs::create_directories(bak / "d2" / "becomes_a_file" / "x");
    fs::remove_all(bak / "d3" / "a_link_in_the_backup");
    fs::create_directory_symlink(tree.root(), bak / "d3" / "a_link_in_the_backup");
    write_file(bak / "d5" / "fails" / "kept_on_failure.txt", "k");
    set_local_time(bak / "d5" / "fails" / "kept_on_failure.txt", 2004, 5, 6, 7, 8, 9);
  }

  // `tracer`, when given, runs the engine under it. No `workers` leaves the
  // engine its own choice.
  ProcessResult run_with(const std::string& workers, std::vector<std::string> tracer = {}) {
    prepare_backup();
    std::vector<std::string> argv = std::move(tracer);
    const std::vector<std::string> worker_count = workers.empty() ? std::vector<std::string>{"-u", "MIRT_WORKERS"}
                                                                  : std::vector<std::string>{"MIRT_WORKERS=" + workers};
    argv.push_back("env");
    argv.insert(argv.end(), worker_count.begin(), worker_count.end());
    argv.insert(argv.end(), {std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY,
                             // A source listing that cannot be read, and a source lookup that fails.
                             "MIRT_FAULTS=listing 1 EIO /src/d4/shown;stat 1 EIO /src/d5/fails/kept_on",
                             engine_program(), arg(src), arg(bak)});
    argv.insert(argv.end(), GetParam().extra.begin(), GetParam().extra.end());
    return run_process(argv);
  }
};

TEST_P(WorkerCountTest, OutputAndResultAreTheSameByteForByteWithoutWithOneAndWithManyWorkers) {
  const ProcessResult alone = run_with("0");
  const auto alone_tree = snapshot(bak);
  // The run is worth comparing: it copied, removed (but into an empty
  // backup) and failed.
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.out.find(" -> "), std::string::npos) << alone.out;
  EXPECT_EQ(removal_lines(alone.out).empty(), GetParam().into_empty) << alone.out;
  EXPECT_NE(alone.err.find("Input/output error"), std::string::npos) << alone.err;
  ASSERT_TRUE(split_run_line(alone.err).totals) << alone.err;

  for (const char* workers : {"1", "2", "16"}) {
    const ProcessResult ahead = run_with(workers);
    EXPECT_EQ(ahead.status, alone.status) << workers << " workers";
    EXPECT_EQ(ahead.out, alone.out) << workers << " workers";
    // The same but for the time the run took, on its closing line.
    const RunErrors ahead_err = split_run_line(ahead.err), alone_err = split_run_line(alone.err);
    EXPECT_EQ(ahead_err.before, alone_err.before) << workers << " workers";
    EXPECT_EQ(ahead_err.totals, alone_err.totals) << workers << " workers";
    EXPECT_EQ(differences(snapshot(bak), alone_tree), "") << workers << " workers";
  }
}

// The calls a run makes on files, whatever the threads: the threads' own
// making, waking and memory are left out.
long file_calls(const std::map<std::string, long>& counts) {
  static const char* const kThreadCalls[] = {"futex",           "clone",    "clone3",      "mmap",
                                             "munmap",          "mprotect", "madvise",     "rt_sigprocmask",
                                             "set_robust_list", "rseq",     "sched_yield", "sched_getaffinity",
                                             "gettid",          "getrusage"};
  long total = 0;
  for (const auto& [call, number] : counts)
    if (std::find(std::begin(kThreadCalls), std::end(kThreadCalls), call) == std::end(kThreadCalls)) total += number;
  return total;
}

// The calls made a different number of times, for a readable failure.
std::string call_differences(const std::map<std::string, long>& alone, const std::map<std::string, long>& ahead) {
  std::map<std::string, std::pair<long, long>> both;
  for (const auto& [call, number] : alone) both[call].first = number;
  for (const auto& [call, number] : ahead) both[call].second = number;
  std::string found;
  for (const auto& [call, numbers] : both)
    if (numbers.first != numbers.second)
      found += call + ": " + std::to_string(numbers.first) + " alone, " + std::to_string(numbers.second) + "\n";
  return found;
}

// Workers make the walks' calls earlier and on other threads, not more of
// them: an answer fetched and then asked again would show here. So does the
// engine's own choice, whatever it chose.
TEST_P(WorkerCountTest, WorkersMakeTheSameFileCallsAsTheWalkAlone) {
  const std::vector<std::string> workers = {"0", "4", ""};
  std::vector<std::map<std::string, long>> calls;
  for (const std::string& count : workers) {
    const fs::path counts = tree / ("strace-" + (count.empty() ? "default" : count) + ".txt");
    const ProcessResult result = run_with(count, {"strace", "-f", "-c", "-o", arg(counts)});
    if (result.status == 127 || !fs::exists(counts)) GTEST_SKIP() << "strace cannot run here: " << result.err;
    calls.push_back(system_call_counts(read_file(counts)));
  }
  const long alone = file_calls(calls[0]);
  ASSERT_GT(alone, 1000) << "strace's summary was not understood";
  for (std::size_t i = 1; i < workers.size(); ++i) {
    const long ahead = file_calls(calls[i]);
    const std::string with = workers[i].empty() ? "the engine's own choice" : workers[i] + " workers";
    EXPECT_LE(ahead, alone * 105 / 100) << "with " << with << " " << ahead << " calls, alone " << alone << "\n"
                                        << call_differences(calls[0], calls[i]);
    EXPECT_GE(ahead, alone * 95 / 100) << "with " << with << " " << ahead << " calls, alone " << alone << "\n"
                                       << call_differences(calls[0], calls[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkerCountTest,
                         testing::Values(Mode{"restore", {"restore"}, false}, Mode{"first_backup", {}, false},
                                         Mode{"first_backup_into_empty", {}, true}),
                         case_name<Mode>);

}  // namespace
}  // namespace mirt::test
