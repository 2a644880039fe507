#pragma once
// A source and a backup directory in a fresh tree, and the engine run on them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"

namespace mirt::test {

inline ProcessResult mirt(const std::vector<std::string>& args, const std::string& working_dir = {}) {
  std::vector<std::string> argv{engine_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, working_dir);
}

// The "rm dir" and "rm file" lines of a run's output, in order, without line ends.
inline std::vector<std::string> removal_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("rm dir: ", 0) == 0 || line.rfind("rm file: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Names a parameterised case after its "name" field.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A run mode, for tests that must hold in both.
struct RunMode {
  const char* name;
  std::vector<std::string> words;  // after the two directories
  friend void PrintTo(const RunMode& m, std::ostream* os) { *os << m.name; }
};

inline const std::vector<RunMode> kRunModes{{"first_backup", {}}, {"restore", {"restore"}}};

inline std::vector<std::string> in_mode(std::vector<std::string> dirs, const RunMode& mode) {
  dirs.insert(dirs.end(), mode.words.begin(), mode.words.end());
  return dirs;
}

class MirrorTest : public testing::Test {
 protected:
  MirrorTest() : src(tree / "src"), bak(tree / "bak") {
    fs::create_directories(src);
    fs::create_directories(bak);
  }

  TempTree tree;
  fs::path src, bak;
};

}  // namespace mirt::test
