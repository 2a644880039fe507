#pragma once
// The real engine with something happening to its trees at an exact moment:
// the preloaded fault library runs `command` (a shell command) to its end
// right after the n-th `call` ("stat", "listing", "open") on a path holding
// `fragment` has returned, as a user's action between two calls of the run.

#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {

// `settings` are more NAME=VALUE words for the engine's environment.
inline ProcessResult mirt_staged(const std::vector<std::string>& args, const std::string& call, int n,
                                 const std::string& fragment, const std::string& command,
                                 const std::vector<std::string>& settings = {}) {
  // A run that would block for ever ends here, and shows as status 124.
  std::vector<std::string> argv{"timeout", "60", "env", std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY,
                                "MIRT_TRIGGER=" + call + " " + std::to_string(n) + " " + fragment,
                                "MIRT_TRIGGER_COMMAND=" + command};
  argv.insert(argv.end(), settings.begin(), settings.end());
  argv.push_back(engine_program());
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

}  // namespace mirt::test
