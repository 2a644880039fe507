#pragma once
// Two runs at once, for the Linux and the Windows tests alike: a first run
// held at a moment in the middle of its copies, a second run started and
// ended meanwhile, and what each of them left. Each platform's test holds
// the first run in its own way.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {

// Both runs' directories below the fixture's src and bak; "" is src or bak itself.
struct ConcurrentCase {
  const char* name;
  const char* first;
  const char* second;
  std::vector<std::string> second_words;  // after the second run's two directories
  bool refused;
  friend void PrintTo(const ConcurrentCase& c, std::ostream* os) { *os << c.name; }
};

// `dir` below `root`; `root` itself for "".
inline fs::path below(const fs::path& root, const char* dir) { return *dir ? root / dir : root; }

inline const std::vector<ConcurrentCase> kConcurrentCases{
    {"the_same_backup", "", "", {"restore"}, true},
    {"a_backup_inside_the_first", "", "sub", {"restore"}, true},
    {"a_backup_around_the_first", "sub", "", {"restore"}, true},
    {"a_first_backup_around_the_first", "sub", "", {}, true},
    {"a_sibling", "a", "b", {"restore"}, false},
    {"a_preview_of_the_same_backup", "", "", {"preview"}, false},
};

// What the test saw while the first run was held.
struct Overlap {
  bool held = false;               // the first run reached the moment and waited
  std::uint64_t first_process = 0;  // its process id, as the system numbers it
  ProcessResult first, second;
  std::map<std::string, std::string> before, after;  // both trees, around the second run
};

class ConcurrentRunTest : public MirrorTest, public testing::WithParamInterface<ConcurrentCase> {
 protected:
  // A backup that the next restore has much to do in: changed files to copy
  // in every directory, and entries to remove.
  ConcurrentRunTest() {
    for (const char* dir : {"", "a", "b", "sub"})
      for (int i = 0; i < 8; ++i) write_file(src / dir / ("f" + std::to_string(i)), "old");
    EXPECT_EQ(mirt({arg(src), arg(bak)}).status, 0);
    for (const char* dir : {"", "a", "b", "sub"}) {
      for (int i = 0; i < 8; ++i) write_file(src / dir / ("f" + std::to_string(i)), "new, longer " + std::to_string(i));
      write_file(bak / dir / "stale", "the source lacks this");
    }
  }

  std::vector<std::string> first_args(const ConcurrentCase& c) const {
    return {arg(below(src, c.first)), arg(below(bak, c.first)), "restore"};
  }
  std::vector<std::string> second_args(const ConcurrentCase& c) const {
    return in_mode({arg(below(src, c.second)), arg(below(bak, c.second))}, {c.name, c.second_words});
  }

  // Both trees, for "the second run changed nothing".
  std::map<std::string, std::string> trees() const {
    std::map<std::string, std::string> both;
    for (const fs::path& root : {src, bak})
      for (const auto& [name, entry] : snapshot(root)) both[arg(root) + ":" + name] = entry;
    return both;
  }

  void expect_outcome(const Overlap& seen, const ConcurrentCase& c) {
    ASSERT_TRUE(seen.held) << "the first run never reached the moment to be held at";
    EXPECT_EQ(seen.first.status, 0) << seen.first.err;
    EXPECT_EQ(snapshot(below(bak, c.first)), snapshot(below(src, c.first))) << "the first run's backup is not its source";
    if (c.refused) {
      EXPECT_EQ(seen.second.status, 1) << seen.second.err;
      EXPECT_EQ(seen.second.err, "mirt: another run (process " + std::to_string(seen.first_process) +
                                     ") is working in " + arg(below(bak, c.second)) +
                                     "; nothing was copied or removed" + kLineEnd);
      EXPECT_EQ(seen.second.out, "");
      EXPECT_EQ(seen.after, seen.before) << "the refused run changed something";
    } else {
      EXPECT_EQ(seen.second.status, 0) << seen.second.err;
      EXPECT_EQ(seen.second.err.find("another run"), std::string::npos) << seen.second.err;
      if (c.second_words == std::vector<std::string>{"preview"})
        EXPECT_EQ(seen.after, seen.before) << "the preview changed something";
      else
        EXPECT_EQ(snapshot(below(bak, c.second)), snapshot(below(src, c.second))) << "the second run's backup is not its source";
    }
  }
};

}  // namespace mirt::test
