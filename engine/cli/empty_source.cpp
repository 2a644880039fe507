#include "cli/empty_source.h"

#include <memory>

#include "platform/file_system.h"
#include "report.h"
#include "walk/names.h"

namespace mirt {

namespace {

enum class Contents { empty, entries, unknown };

// Any entry but "." and ".." counts, also one the platform refuses or leaves
// out: it is there, so the directory is not empty.
Contents contents(std::unique_ptr<Listing> listing, std::string* err) {
  if (!listing) return Contents::unknown;
  DirEntry entry{};
  for (;;) {
    switch (listing->next(&entry, err)) {
      case Listing::Found::entry:
        if (!is_dot_entry(entry.name)) return Contents::entries;
        break;
      case Listing::Found::refused:
      case Listing::Found::left_out:
        return Contents::entries;
      case Listing::Found::end:
        return Contents::empty;
      case Listing::Found::failed:
        return Contents::unknown;
    }
  }
}

}  // namespace

std::string empty_source_refusal(HeldDirectory& source_root, const std::string& from_dir,
                                 const std::string& to_dir, FileSystem& fs, Report& report) {
  std::string err;
  switch (contents(source_root.list(&err), &err)) {
    case Contents::entries:
      return {};
    case Contents::unknown:
      report.failure(err + " (while looking whether from_dir is empty)");
      return {};
    case Contents::empty:
      break;
  }
  if (fs.lookup(to_dir.c_str(), &err) != EntryKind::directory) return {};
  if (contents(fs.open_listing(to_dir.c_str(), &err), &err) != Contents::entries) return {};
  return "from_dir " + from_dir + " is empty and to_dir " + to_dir +
         " is not: nothing was copied or removed. A source that is not mounted or not "
         "plugged in looks empty. To empty the backup on purpose, delete what it holds by hand.";
}

}  // namespace mirt
