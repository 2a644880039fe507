#include "walk/prune_walk.h"

#include <memory>
#include <string>

#include "platform/copier.h"
#include "walk/listing_loop.h"
#include "walk/removal.h"
#include "walk/source_check.h"

namespace mirt {

void prune_walk(PathBuffer& destination, PathBuffer& source, HeldDirectory& source_dir, WalkServices& services) {
  std::string listing_err;
  const std::unique_ptr<Listing> listing = services.fs.open_listing(destination.c_str(), &listing_err);
  SourceCheck source_check(source_dir, services.report, "nothing removed from", destination.view());
  for_each_entry(listing.get(), listing_err, destination, source, services, [&](const DirEntry& entry) {
    std::string err;
    const EntryKind in_source = source_dir.lookup(entry.name, &err);
    if (in_source == EntryKind::failed) {
      services.report.failure(err + " (kept " + std::string(destination.view()) + ")");
      return;
    }
    if (entry.is_directory) {
      // A directory is kept only for a directory: kept for a file or a link
      // of its name, it would stand in that entry's way on every later run.
      if (in_source == EntryKind::directory) {
        const std::unique_ptr<HeldDirectory> child = source_dir.hold(entry.name, &err);
        if (!child) {
          services.report.failure(err + " (kept " + std::string(destination.view()) + ")");
          return;
        }
        prune_walk(destination, source, *child, services);
        // Last, as the removals inside have just changed its time.
        services.copier.copy_directory_metadata(source.c_str(), destination.c_str());
        return;
      }
      if (source_check.in_place()) remove_entry(destination, true, services);
      return;
    }
    // A link is kept only for a link; a file for anything but a directory.
    const bool stale = entry.is_link ? in_source != EntryKind::link
                                     : in_source == EntryKind::missing || in_source == EntryKind::directory;
    if (stale && source_check.in_place()) remove_entry(destination, false, services);
  });
}

}  // namespace mirt
