#include "walk/update_walk.h"

#include <string>

#include "platform/copier.h"
#include "walk/listing_loop.h"

namespace mirt {

void update_walk(PathBuffer& source, PathBuffer& destination, WalkServices& services) {
  for_each_entry(source, destination, services, [&](bool is_directory, std::size_t destination_length) {
    if (is_directory) {
      std::string err;
      switch (services.fs.lookup(destination.c_str(), &err)) {
        case EntryKind::missing:
          services.copier.copy_directory(source.c_str(), destination.c_str());
          break;
        case EntryKind::link:
          // Walking on would write wherever the link points. The prune walk
          // removes the link, and the next run copies the directory.
          services.report.failure("not followed (" + std::string(destination.view()) +
                                  "): a link stands where the source has a directory");
          break;
        case EntryKind::failed:
          services.report.failure(err);
          break;
        case EntryKind::directory:
        case EntryKind::file:
          // Under a file the copies fail and are reported; the prune walk
          // then deletes the file so that the next run copies the directory.
          update_walk(source, destination, services);
          break;
      }
    } else if (!services.fs.same_file(source.c_str(), destination.c_str())) {
      destination.cut(destination_length + 1);  // keeps the separator: the file's directory
      services.copier.copy_file(source.c_str(), destination.c_str());
    }
  });
}

}  // namespace mirt
