#include "preview/preview.h"

#include <string>

#include "platform/console.h"
#include "report.h"

namespace mirt {

const char kPreviewWord[] = "preview";

void Preview::summary() {
  std::string err;
  if (!fs_.count_entries(fs_.destination_root().c_str(), &counts_.held, &err))
    report_.failure(err + " (its entries are not counted)");
  write_stdout(summary_line(counts_));
}

}  // namespace mirt
