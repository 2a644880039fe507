#include "walk/removal.h"

#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "report.h"

namespace mirt {

bool remove_from_backup(const PathBuffer& destination, bool is_directory, WalkServices& services) {
  std::string line(is_directory ? "rm dir: " : "rm file: ");
  line += destination.view();
  line += " \n";
  write_stdout(line);
  flush_stdout();
  std::string err;
  const bool removed = is_directory ? services.fs.remove_tree(destination.c_str(), &err)
                                    : services.fs.delete_file(destination.c_str(), &err);
  if (removed)
    services.report.removed();
  else
    services.report.failure(err);
  return removed;
}

void remove_leftover(const PathBuffer& destination, WalkServices& services) {
  std::string err;
  if (!services.fs.delete_file(destination.c_str(), &err)) services.report.failure(err);
}

}  // namespace mirt
