#pragma once
// The command line, read into what to run or why not. Every refusal here is
// a usage error: nothing has been looked at or changed yet.

#include <string>

#include "platform/run_roots.h"

namespace mirt {

enum class Mode { first_backup, restore, preview, unknown_word };

struct RunRequest {
  Mode mode = Mode::first_backup;
  // from_dir and to_dir as the walks name them: a bare drive is its root,
  // and to_dir's "." and ".." steps are taken as the text reads.
  RunRoots roots;
};

struct ParsedOptions {
  RunRequest request;
  // When the run is refused: the text for standard output (the usage) or
  // for standard error (a line without its "mirt: " prefix).
  std::string usage;
  std::string refusal;
  bool refused() const { return !usage.empty() || !refusal.empty(); }
};

ParsedOptions parse_options(int argc, const char* const* argv);

}  // namespace mirt
