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

// The engine program under test. Its runs keep nothing in a versions folder
// from the first time a test asks for it, where the environment the tests
// were started in does not say otherwise: most tests judge the mirror alone.
// The tests of keeping choose their days with KeptDays.
std::string engine_program();

// MIRT_KEEP_DAYS for the engine runs of one test or scope, and what it was
// before once the scope ends.
class KeptDays {
 public:
  explicit KeptDays(const char* days);
  ~KeptDays();
  KeptDays(const KeptDays&) = delete;
  KeptDays& operator=(const KeptDays&) = delete;

 private:
  std::string before_;
};
// The line end the engine writes on this platform.
extern const char* const kLineEnd;
// Whether a file name may hold a double quote (Windows forbids it).
extern const bool kQuotesInNames;

}  // namespace mirt::test
