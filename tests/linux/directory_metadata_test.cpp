// A backup directory that differs from its source in one way only is given
// that one thing by the next run: its owner, its mode or its time, each set
// only where it differs, the mode again after a new owner (which may clear
// set-id bits). The calls are counted with strace, against a run on the
// same trees where nothing differs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "support/mirror_fixture.h"
#include "support/strace_counts.h"

namespace mirt::test {
namespace {

struct OneDifference {
  const char* name;
  void (*make)(const fs::path& dir);  // makes the backup's directory differ so
  long chowns, chmods, time_sets;     // the calls that mend it
  friend void PrintTo(const OneDifference& d, std::ostream* os) { *os << d.name; }
};

const OneDifference kDifferences[] = {
    {"mode", [](const fs::path& dir) { ASSERT_EQ(chmod(dir.c_str(), 0700), 0); }, 0, 1, 0},
    {"owner", [](const fs::path& dir) { ASSERT_EQ(chown(dir.c_str(), 0, 5678), 0); }, 1, 1, 0},
    {"group", [](const fs::path& dir) { ASSERT_EQ(chown(dir.c_str(), 1234, 0), 0); }, 1, 1, 0},
    {"time", [](const fs::path& dir) { set_local_time(dir, 2022, 5, 6, 7, 8, 9); }, 0, 0, 1},
};

// Which of mode, owner, group and time two directories differ in.
std::set<std::string> differences(const fs::path& a, const fs::path& b) {
  struct stat x, y;
  if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return {"unreadable"};
  std::set<std::string> found;
  if ((x.st_mode & 07777) != (y.st_mode & 07777)) found.insert("mode");
  if (x.st_uid != y.st_uid) found.insert("owner");
  if (x.st_gid != y.st_gid) found.insert("group");
  if (x.st_mtim.tv_sec != y.st_mtim.tv_sec || x.st_mtim.tv_nsec != y.st_mtim.tv_nsec) found.insert("time");
  return found;
}

class DirectoryMetadataTest : public MirrorTest, public testing::WithParamInterface<OneDifference> {
 protected:
  // The calls a restore run makes, or nothing when strace cannot run here.
  std::map<std::string, long> restore_calls() {
    const fs::path counts = tree / "strace.txt";
    fs::remove(counts);
    const ProcessResult result =
        run_process({"strace", "-f", "-c", "-o", arg(counts), engine_program(), arg(src), arg(bak), "restore"});
    if (result.status == 127 || !fs::exists(counts)) return {};
    EXPECT_EQ(result.status, 0) << result.err;
    return system_call_counts(read_file(counts));
  }
};

TEST_P(DirectoryMetadataTest, OnlyWhatDiffersIsSet) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives directories other owners";
  const fs::path source = src / "d", backup = bak / "d";
  write_file(source / "f", "f");
  ASSERT_EQ(chown(source.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(source.c_str(), 02750), 0);
  set_local_time(source, 2021, 3, 4, 5, 6, 7);
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  ASSERT_EQ(differences(source, backup), std::set<std::string>{});
  std::map<std::string, long> before = restore_calls();
  if (before.empty()) GTEST_SKIP() << "strace cannot run here";

  GetParam().make(backup);
  ASSERT_EQ(differences(source, backup), std::set<std::string>{GetParam().name});
  std::map<std::string, long> mended = restore_calls();
  EXPECT_EQ(differences(source, backup), std::set<std::string>{});
  EXPECT_EQ(mended["fchown"] - before["fchown"], GetParam().chowns);
  EXPECT_EQ(mended["fchmod"] - before["fchmod"], GetParam().chmods);
  EXPECT_EQ(mended["utimensat"] - before["utimensat"], GetParam().time_sets);
}

INSTANTIATE_TEST_SUITE_P(Differences, DirectoryMetadataTest, testing::ValuesIn(kDifferences), case_name<OneDifference>);

}  // namespace
}  // namespace mirt::test
