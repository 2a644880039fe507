#include "cli/empty_source.h"

#include <memory>

#include "names/names.h"
#include "path/path.h"
#include "platform/file_system.h"
#include "report.h"
#include "versions/run_folder.h"
#include "walk/volume_folders.h"

namespace mirt {

namespace {

enum class Contents { empty, entries, unknown };

// Whether an entry of the root `dir` counts: not the versions folder, not a
// volume's own folder, nor one that may be (reported).
bool counts(const std::string& dir, const char* name, VolumeFolders& volumes, Report& report) {
  if (name == kVersionsFolder) return false;
  std::string err;
  switch (volumes.judge(dir, name, &err)) {
    case VolumeFolders::Verdict::ordinary:
      return true;
    case VolumeFolders::Verdict::volume_own:
      return false;
    case VolumeFolders::Verdict::unknown:
      break;
  }
  const std::string path = join_path(dir, name);
  if (volumes.first_word(path)) report.failure(err + " (" + path + " left as it is)");
  return false;
}

// Any entry but "." and ".." and a volume's own folders counts, also one the
// platform refuses or leaves out: it is there, so the directory is not empty.
Contents contents(std::unique_ptr<Listing> listing, const std::string& dir, VolumeFolders& volumes, Report& report,
                  std::string* err) {
  if (!listing) return Contents::unknown;
  DirEntry entry{};
  for (;;) {
    switch (listing->next(&entry, err)) {
      case Listing::Found::entry:
        if (!is_dot_entry(entry.name) && counts(dir, entry.name, volumes, report)) return Contents::entries;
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

std::string empty_source_refusal(HeldDirectory& source_root, const std::string& from_dir, const std::string& to_dir,
                                 FileSystem& fs, VolumeFolders& volumes, Report& report) {
  std::string err;
  switch (contents(source_root.list(&err), from_dir, volumes, report, &err)) {
    case Contents::entries:
      return {};
    case Contents::unknown:
      report.failure(err + " (while looking whether from_dir is empty)");
      return {};
    case Contents::empty:
      break;
  }
  if (fs.lookup(to_dir.c_str(), &err) != EntryKind::directory) return {};
  if (contents(fs.open_listing(to_dir.c_str(), &err), to_dir, volumes, report, &err) != Contents::entries) return {};
  return "from_dir " + from_dir + " is empty and to_dir " + to_dir +
         " is not: nothing was copied or removed. A source that is not mounted or not "
         "plugged in looks empty. To empty the backup on purpose, delete what it holds by hand.";
}

}  // namespace mirt
