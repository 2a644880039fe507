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

// Every line of a run's output, in order, without line ends.
inline std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline bool is_removal_line(const std::string& line) {
  return line.rfind("rm dir: ", 0) == 0 || line.rfind("rm file: ", 0) == 0;
}

// The "rm dir" and "rm file" lines of a run's output, in order, without line ends.
inline std::vector<std::string> removal_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out))
    if (is_removal_line(line)) lines.push_back(line);
  return lines;
}

// The lines that say what a run copied ("SRC -> DST") or removed, in order:
// everything but the copier's count lines.
inline std::vector<std::string> copy_and_removal_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out))
    if (line.find(" -> ") != std::string::npos || is_removal_line(line)) lines.push_back(line);
  return lines;
}

// A preview's output: the lines it plans, then its one summary line.
struct PreviewOutput {
  std::vector<std::string> plan;
  std::string summary;
};

inline PreviewOutput split_preview(const std::string& out) {
  PreviewOutput preview;
  preview.plan = lines_of(out);
  if (!preview.plan.empty()) {
    preview.summary = preview.plan.back();
    preview.plan.pop_back();
  }
  return preview;
}

// Names a parameterised case after its "name" field.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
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
