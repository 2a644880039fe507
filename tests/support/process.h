#pragma once
// Runs a real program the way a user or a script would, capturing what it
// writes, so the tests judge the engine by its bytes and its exit status.

#include <string>
#include <vector>

namespace mirt::test {

struct ProcessResult {
  int status = -1;  // the exit status as the shell shows it (0..255)
  std::string out;
  std::string err;
};

// argv[0] is the program; an empty working_dir keeps the current one.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& working_dir = {});

}  // namespace mirt::test

namespace mirt::test {

// The engine program under test.
std::string engine_program();
// The line end the engine writes on this platform.
extern const char* const kLineEnd;

}  // namespace mirt::test
