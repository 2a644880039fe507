#include "walk/update_walk.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/copier.h"
#include "walk/listing_loop.h"
#include "walk/removal.h"
#include "walk/source_check.h"

namespace mirt {

void update_walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination, WalkServices& services) {
  std::string listing_err;
  const std::unique_ptr<Listing> listing = source_dir.list(&listing_err);
  SourceCheck source_check(source_dir, services.report, "nothing more copied into", destination.view());
  for_each_entry(listing.get(), listing_err, source, destination, services,
                 [&](const char* name, bool is_directory, std::size_t) {
    std::string err;
    if (is_directory) {
      EntryKind there = services.fs.lookup(destination.c_str(), &err);
      if (there == EntryKind::failed) return services.report.failure(err);
      // A file, link or special file of the directory's name is replaced in
      // this run; a link is removed as a link, never written through.
      if (there == EntryKind::file || there == EntryKind::link) {
        if (!source_check.in_place() || !remove_entry(destination, false, services)) return;
        there = EntryKind::missing;
      }
      if (there == EntryKind::missing) {
        if (source_check.in_place()) services.copier.copy_directory(source.c_str(), destination.c_str());
        return;
      }
      const std::unique_ptr<HeldDirectory> child = source_dir.hold(name, &err);
      if (!child) return services.report.failure(err);
      update_walk(*child, source, destination, services);
      return;
    }
    if (services.fs.same_file(source.c_str(), destination.c_str()) || !source_check.in_place()) return;
    // A directory where the source has a file, a link or a special file
    // would refuse the copy: it goes first, unless the copier brings the
    // source link across as the directory it shows.
    if (services.fs.lookup(destination.c_str(), &err) == EntryKind::directory &&
        (services.copier.copies_links_as_links() || source_dir.lookup(name, &err) != EntryKind::link) &&
        !remove_entry(destination, true, services))
      return;
    destination.cut(destination.size() - std::strlen(name));  // keeps the separator: the file's directory
    services.copier.copy_file(source.c_str(), destination.c_str());
  });
}

}  // namespace mirt
