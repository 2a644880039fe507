#include "preview/plan_counts.h"

namespace mirt {

std::string summary_line(const PlanCounts& counts) {
  return "preview: copy " + std::to_string(counts.files) + " files (" + std::to_string(counts.bytes) +
         " bytes), remove " + std::to_string(counts.removed) + " of " + std::to_string(counts.held) +
         " entries, overwrite " + std::to_string(counts.overwritten_newer) + " newer files\n";
}

}  // namespace mirt
