#include "cli/run.h"

#include <string>
#include <string_view>

#include "cli/argument_table.h"
#include "cli/destination.h"
#include "cli/usage.h"
#include "platform/console.h"
#include "platform/copier.h"
#include "platform/file_system.h"
#include "preview/preview.h"
#include "report.h"
#include "walk/prune_walk.h"
#include "walk/update_walk.h"

namespace mirt {

namespace {

constexpr int kUsageStatus = -1;

int refuse(const std::string& why) {
  write_stderr("mirt: " + why + "\n");
  return kUsageStatus;
}

// A run needs both paths non-empty (an empty one would mean the current
// drive's root to the walks), within the path buffers, and a source that can
// be listed: a missing source taken for an empty one would empty the backup.
std::string check_paths(std::string_view from_dir, std::string_view to_dir, FileSystem& fs) {
  const std::string limit = std::to_string(PathBuffer::kCapacity - 1);
  if (from_dir.empty()) return "from_dir is empty";
  if (to_dir.empty()) return "to_dir is empty";
  if (from_dir.size() >= PathBuffer::kCapacity) return "from_dir is longer than " + limit + " characters";
  if (to_dir.size() >= PathBuffer::kCapacity) return "to_dir is longer than " + limit + " characters";
  std::string err;
  if (!fs.open_listing(std::string(from_dir).c_str(), &err)) return "from_dir cannot be listed: " + err;
  return {};
}

bool inside(const std::string& outer, const std::string& inner) {
  if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
  return outer.back() == kSeparator || inner[outer.size()] == kSeparator;
}

// Trees that contain one another cannot be mirrored: the copies would feed
// themselves and the prune walk would delete the source from under itself.
std::string check_overlap(const PathBuffer& source, const PathBuffer& destination, FileSystem& fs) {
  std::string from, to, err;
  if (!fs.resolve(source.c_str(), &from, &err) || !fs.resolve(destination.c_str(), &to, &err))
    return "cannot resolve the directories: " + err;
  if (inside(from, to)) return "to_dir " + to + " lies inside from_dir " + from;
  if (inside(to, from)) return "from_dir " + from + " lies inside to_dir " + to;
  return {};
}

}  // namespace

int run(int argc, const char* const* argv, FileSystem& system_fs, Copier& system_copier, Report& report) {
  ArgumentTable args;
  const ArgumentTable::Result collected = args.collect(argc, argv);
  if (collected == ArgumentTable::Result::too_long)
    return refuse("an argument is longer than " + std::to_string(ArgumentTable::kSlotSize - 1) +
                  " characters");
  if (collected == ArgumentTable::Result::too_many || (args.count() != 3 && args.count() != 4)) {
    write_stdout(std::string(kUsageText) + "\n");
    return kUsageStatus;
  }

  // A preview is the restore run through services that plan and count.
  const bool preview = args.count() == 4 && args.slot(3) == kPreviewWord;
  Preview plan(system_fs, report);
  FileSystem& fs = preview ? plan.file_system() : system_fs;
  Copier& copier = preview ? plan.copier() : system_copier;

  const std::string problem = check_paths(args.slot(1), args.slot(2), fs);
  if (!problem.empty()) return refuse(problem);

  create_destination(args.slot(2), fs);
  PathBuffer source, destination;
  source.assign(args.slot(1));
  destination.assign(args.slot(2));

  const bool restore = args.count() == 4;
  if (restore && !preview && args.slot(3) != "restore") {
    write_stderr("error in  arg");
    return kUsageStatus;
  }
  const std::string overlap = check_overlap(source, destination, fs);
  if (!overlap.empty()) return refuse(overlap);

  fs.confine_changes_to(destination.c_str());
  WalkServices services{fs, copier, report};
  if (restore)
    update_walk(source, destination, services);
  else
    copier.first_backup_copy(source.c_str(), destination.c_str());
  // Pruning always comes after the copies, so nothing just copied is a candidate.
  prune_walk(destination, source, services);

  flush_stdout();
  if (preview) plan.summary();
  report.summary();
  return report.failures() == 0 ? 0 : 1;
}

}  // namespace mirt
