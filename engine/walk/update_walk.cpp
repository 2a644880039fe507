#include "walk/update_walk.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/copier.h"
#include "walk/listing_loop.h"
#include "walk/source_check.h"

namespace mirt {

void update_walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination, WalkServices& services) {
  std::string listing_err;
  const std::unique_ptr<Listing> listing = source_dir.list(&listing_err);
  SourceCheck source_check(source_dir, services.report, "nothing more copied into", destination.view());
  for_each_entry(listing.get(), listing_err, source, destination, services,
                 [&](const char* name, bool is_directory, std::size_t) {
    if (is_directory) {
      std::string err;
      switch (services.fs.lookup(destination.c_str(), &err)) {
        case EntryKind::missing:
          if (source_check.in_place()) services.copier.copy_directory(source.c_str(), destination.c_str());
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
        case EntryKind::file: {
          // Under a file the copies fail and are reported; the prune walk
          // then deletes the file so that the next run copies the directory.
          const std::unique_ptr<HeldDirectory> child = source_dir.hold(name, &err);
          if (!child) {
            services.report.failure(err);
            break;
          }
          update_walk(*child, source, destination, services);
          break;
        }
      }
    } else if (!services.fs.same_file(source.c_str(), destination.c_str()) && source_check.in_place()) {
      destination.cut(destination.size() - std::strlen(name));  // keeps the separator: the file's directory
      services.copier.copy_file(source.c_str(), destination.c_str());
    }
  });
}

}  // namespace mirt
