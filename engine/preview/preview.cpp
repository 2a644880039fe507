/*
 * Writes the preview's closing lines from the plan's counts, with what the destination holds now
 * counted in.
 */
#include "preview/preview.h"

#include <string>

#include "platform/console.h"
#include "report.h"

namespace mirt {

const char kPreviewWord[] = "preview";

void Preview::summary() {
  std::string err;
  PlanCounts counts = plan_.counts();
  // A failure to count is reported, yet both lines are still written.
  if (!plan_.count_entries(plan_.roots().destination, &counts.held, &err))
    report_.failure(err + " (its entries are not counted)");
  write_stdout(kept_line(counts, keeping_) + summary_line(counts));
}

}  // namespace mirt
