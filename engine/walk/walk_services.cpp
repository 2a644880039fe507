#include "walk/walk_services.h"

#include "platform/console.h"
#include "platform/copier.h"
#include "report.h"

namespace mirt {

void WalkServices::failure(std::string_view message) {
  copier.flush();
  report.failure(message);
}

void WalkServices::note(std::string_view line) {
  copier.flush();
  write_stdout(line);
}

}  // namespace mirt
