#pragma once
// Windows runs that a plain run_process cannot stage.

#include <string>
#include <vector>

#include "support/process.h"

namespace mirt::test {

// The status of a run that was ended because it took too long.
constexpr int kTimedOut = 1000;

// Runs the program with a standard input that stays open and silent, as a
// hidden console's does: a child that waits for an answer waits for ever.
// A run still going after timeout_ms is ended and gets kTimedOut.
ProcessResult run_with_silent_input(const std::vector<std::string>& argv, unsigned timeout_ms);

}  // namespace mirt::test
