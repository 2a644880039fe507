#include "walk/prune_walk.h"

#include <memory>
#include <string>

#include "platform/copier.h"
#include "walk/listing_loop.h"
#include "walk/path_buffer.h"
#include "walk/removal.h"
#include "walk/source_check.h"

namespace mirt {

namespace {

// Renames the destination entry at the end of `destination` to `spelled`
// and moves both buffers to the new name. A rename the destination refuses
// keeps the entry as it is, reported: its data is still the backup's.
bool respell(PathBuffer& destination, PathBuffer& source, const std::string& name, const std::string& spelled,
             WalkServices& services) {
  const std::size_t destination_dir = destination.size() - name.size();
  const std::size_t source_dir = source.size() - name.size();
  PathBuffer renamed;
  renamed.assign(destination.view().substr(0, destination_dir));
  std::string err;
  if (!renamed.push(spelled) || !services.fs.rename_entry(destination.c_str(), renamed.c_str(), &err)) {
    services.report.failure(err + "; kept as " + std::string(destination.view()));
    return false;
  }
  destination.cut(destination_dir);
  source.cut(source_dir);
  return destination.push(spelled) && source.push(spelled);
}

}  // namespace

void prune_walk(PathBuffer& destination, PathBuffer& source, HeldDirectory& source_dir, WalkServices& services) {
  std::string listing_err;
  const std::unique_ptr<Listing> listing = services.fs.open_listing(destination.c_str(), &listing_err);
  SourceCheck source_check(source_dir, services.report, "nothing removed from", destination.view());
  for_each_entry(listing.get(), listing_err, destination, source, services, [&](const DirEntry& entry) {
    std::string err;
    std::string name = entry.name;
    EntryKind in_source = source_dir.lookup(name.c_str(), &err);
    // Where the backup folds letter case, the update walk has just brought
    // a source entry whose case changed onto this one: it takes the source's
    // spelling rather than being removed as absent.
    if (in_source == EntryKind::missing) {
      const std::string spelled = source_dir.spelled_otherwise(name.c_str());
      if (!spelled.empty()) {
        if (!respell(destination, source, name, spelled, services)) return;
        name = spelled;
        in_source = source_dir.lookup(name.c_str(), &err);
      }
    }
    if (in_source == EntryKind::failed) {
      services.report.failure(err + " (kept " + std::string(destination.view()) + ")");
      return;
    }
    if (entry.is_directory) {
      // A directory is kept only for a directory: kept for a file or a link
      // of its name, it would stand in that entry's way on every later run.
      if (in_source == EntryKind::directory) {
        const std::unique_ptr<HeldDirectory> child = source_dir.hold(name.c_str(), &err);
        if (!child) {
          services.report.failure(err + " (kept " + std::string(destination.view()) + ")");
          return;
        }
        prune_walk(destination, source, *child, services);
        // Last, as the removals inside have just changed its time.
        services.copier.copy_directory_metadata(source.c_str(), destination.c_str());
        return;
      }
      if (source_check.in_place()) remove_from_backup(destination, true, services);
      return;
    }
    // A link is kept only for a link; a file for anything but a directory.
    const bool stale = entry.is_link ? in_source != EntryKind::link
                                     : in_source == EntryKind::missing || in_source == EntryKind::directory;
    if (stale && source_check.in_place()) remove_from_backup(destination, false, services);
  });
}

}  // namespace mirt
