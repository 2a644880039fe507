/*
 * Renders a preview's counts as the plain decimal lines the window reads: the summary, and the
 * kept line only where a keeping run has something to keep.
 */
#include "preview/plan_counts.h"

#include "versions/run_folder.h"

namespace mirt {

std::string summary_line(const PlanCounts& counts) {
  return "preview: copy " + std::to_string(counts.files) + " files (" + std::to_string(counts.bytes) +
         " bytes), remove " + std::to_string(counts.removed) + " of " + std::to_string(counts.held) +
         " entries, overwrite " + std::to_string(counts.overwritten_newer) + " newer files\n";
}

std::string kept_line(const PlanCounts& counts, bool keeping) {
  // Keeping with removed 0 and replaced 0 gives an empty string; removed 0 and replaced 2 still
  // gives the line.
  if (!keeping || (counts.removed == 0 && counts.replaced == 0)) return {};
  return "preview: keep " + std::to_string(counts.removed) + " removed and " + std::to_string(counts.replaced) +
         " replaced entries in " + std::string(kVersionsFolder) + "\n";
}

}  // namespace mirt
