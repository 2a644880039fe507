// Two runs at once under Wine: the first is held while the xcopy double
// waits for the test at the start of a copy, and the test starts a second
// run meanwhile, or ends the first as a crash or Task Manager would.

#include <windows.h>
#include <tlhelp32.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/concurrent_runs.h"

namespace mirt::test {
namespace {

// The xcopy now running for an engine this test started, and that engine:
// other tests' runs and copies may be under way beside it.
struct Copy {
  DWORD engine = 0;
  DWORD xcopy = 0;
};

Copy copy_under_way() {
  Copy copy;
  const HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (processes == INVALID_HANDLE_VALUE) return copy;
  std::vector<PROCESSENTRY32W> all;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(processes, &entry); more; more = Process32NextW(processes, &entry))
    all.push_back(entry);
  CloseHandle(processes);
  std::set<DWORD> engines;
  for (const PROCESSENTRY32W& process : all)
    if (process.th32ParentProcessID == GetCurrentProcessId()) engines.insert(process.th32ProcessID);
  for (const PROCESSENTRY32W& process : all)
    if (_wcsicmp(process.szExeFile, L"xcopy.exe") == 0 && engines.count(process.th32ParentProcessID))
      copy = {process.th32ParentProcessID, process.th32ProcessID};
  return copy;
}

// Runs the engine with `args` until its first copy waits, then runs `act`
// with that copy; every later copy of the run is let go at once.
template <typename Act>
Overlap run_held(const fs::path& tree, const std::vector<std::string>& args, Act act) {
  const fs::path waiting = tree / "xcopy-waiting";
  SetEnvironmentVariableW(L"MIRT_XCOPY_PAUSE", waiting.c_str());
  Overlap seen;
  std::atomic<bool> done{false};
  std::thread run([&] {
    seen.first = mirt(args);
    done = true;
  });
  for (int waited = 0; waited < 600 && !done && !fs::exists(waiting); ++waited) Sleep(100);
  // Only the first run's copies wait: the environment was its own at its start.
  SetEnvironmentVariableW(L"MIRT_XCOPY_PAUSE", nullptr);
  seen.held = fs::exists(waiting);
  const Copy copy = copy_under_way();
  seen.first_process = copy.engine;
  if (seen.held) act(seen, copy);
  // The double holds the marker open while it makes it: a removal may fail
  // then, and is tried again.
  std::error_code busy;
  while (!done) {
    fs::remove(waiting, busy);
    Sleep(10);
  }
  run.join();
  fs::remove(waiting, busy);
  return seen;
}

TEST_P(ConcurrentRunTest, OnlyOneRunWorksInABackupAtATime) {
  const ConcurrentCase& c = GetParam();
  const Overlap seen = run_held(tree.root(), first_args(c), [&](Overlap& overlap, const Copy&) {
    overlap.before = trees();
    overlap.second = mirt(second_args(c));
    overlap.after = trees();
  });
  EXPECT_NE(seen.first_process, 0u) << "no xcopy of the first run found";
  expect_outcome(seen, c);
}

INSTANTIATE_TEST_SUITE_P(Runs, ConcurrentRunTest, testing::ValuesIn(kConcurrentCases), case_name<ConcurrentCase>);

constexpr UINT kKilled = 9;

TEST_F(ConcurrentRunTest, AnEndedRunLeavesNothingThatBlocksTheNext) {
  const fs::path waiting = tree / "xcopy-waiting";
  const Overlap seen = run_held(tree.root(), {arg(src), arg(bak), "restore"}, [&](Overlap&, const Copy& copy) {
    const HANDLE engine = OpenProcess(PROCESS_TERMINATE, FALSE, copy.engine);
    const HANDLE xcopy = OpenProcess(SYNCHRONIZE, FALSE, copy.xcopy);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(TerminateProcess(engine, kKilled));
    CloseHandle(engine);
    // The copy it started outlives it: let it end before the next run.
    std::error_code busy;
    fs::remove(waiting, busy);
    if (xcopy) {
      WaitForSingleObject(xcopy, INFINITE);
      CloseHandle(xcopy);
    }
  });
  ASSERT_TRUE(seen.held);
  EXPECT_EQ(seen.first.status, static_cast<int>(kKilled)) << seen.first.err;
  const ProcessResult next = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(snapshot(bak), snapshot(src)) << "the backup holds more than its source: a lock left behind?";
}

}  // namespace
}  // namespace mirt::test
