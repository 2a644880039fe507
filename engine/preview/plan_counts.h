#pragma once
// What a preview found that restore would do, and the one line that tells
// it. The window reads that line to decide whether to ask before a run, so
// its wording and number format do not change.

#include <cstdint>
#include <string>

namespace mirt {

struct PlanCounts {
  std::uint64_t files = 0;              // copies restore would make
  std::uint64_t bytes = 0;              // the data those copies carry
  std::uint64_t removed = 0;            // entries removed, each one inside a removed tree counted, as a run counts them
  std::uint64_t held = 0;               // entries the destination holds now, at every depth
  std::uint64_t overwritten_newer = 0;  // copies over a destination file newer than its source
  std::uint64_t replaced = 0;           // copies over a file the destination holds now
};

// "preview: copy N files (B bytes), remove R of T entries, overwrite W newer
// files", plain decimal numbers, with its line end.
std::string summary_line(const PlanCounts& counts);

// "preview: keep R removed and P replaced entries in .mirt-versions", said
// before the summary line where the run would keep anything; empty else.
std::string kept_line(const PlanCounts& counts, bool keeping);

}  // namespace mirt
