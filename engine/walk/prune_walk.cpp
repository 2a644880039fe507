#include "walk/prune_walk.h"

#include <string>

#include "platform/console.h"
#include "walk/listing_loop.h"

namespace mirt {

namespace {

void announce(const char* what, const PathBuffer& path) {
  std::string line(what);
  line += path.view();
  line += " \n";
  write_stdout(line);
}

}  // namespace

void prune_walk(PathBuffer& destination, PathBuffer& source, WalkServices& services) {
  for_each_entry(destination, source, services, [&](const DirEntry& entry, std::size_t) {
    std::string err;
    const EntryKind in_source = services.fs.lookup(source.c_str(), &err);
    if (in_source == EntryKind::failed) {
      services.report.failure(err + " (kept " + std::string(destination.view()) + ")");
      return;
    }
    if (entry.is_directory) {
      // A directory is kept only for a directory: kept for a file or a link
      // of its name, it would stand in that entry's way on every later run.
      if (in_source == EntryKind::directory) {
        prune_walk(destination, source, services);
        return;
      }
      announce("rm dir: ", destination);
      if (!services.fs.remove_tree(destination.c_str(), &err)) services.report.failure(err);
      return;
    }
    // A link is kept only for a link; a file for anything but a directory.
    const bool stale = entry.is_link ? in_source != EntryKind::link
                                     : in_source == EntryKind::missing || in_source == EntryKind::directory;
    if (!stale) return;
    announce("rm file: ", destination);
    if (!services.fs.delete_file(destination.c_str(), &err)) services.report.failure(err);
  });
}

}  // namespace mirt
