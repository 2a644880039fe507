#include "report.h"

#include <string>

#include "platform/console.h"

namespace mirt {

void Report::failure(std::string_view message) {
  ++failures_;
  std::string line(message);
  line += '\n';
  write_stderr(line);
}

void Report::summary() const {
  if (failures_ == 0) return;
  write_stderr("mirt: " + std::to_string(failures_) +
               (failures_ == 1 ? " operation failed\n" : " operations failed\n"));
}

}  // namespace mirt
