#include "cli/destination.h"

#include <string>

#include "platform/console.h"
#include "platform/file_system.h"

namespace mirt {

void create_destination(std::string_view to_dir, FileSystem& fs) {
  std::string scratch(to_dir);
  std::string ignored;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    if (scratch[i] != kSeparator) continue;
    scratch[i] = '\0';
    fs.make_directory(scratch.c_str(), &ignored);
    scratch[i] = kSeparator;
  }
  fs.make_directory(scratch.c_str(), &ignored);
}

}  // namespace mirt
