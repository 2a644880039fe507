#include "cli/run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ahead/look_ahead_file_system.h"
#include "cli/argument_table.h"
#include "cli/destination.h"
#include "cli/empty_source.h"
#include "cli/usage.h"
#include "platform/console.h"
#include "platform/copier.h"
#include "platform/copy_facts.h"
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
// drive's root to the walks) and within the path buffers.
std::string check_paths(std::string_view from_dir, std::string_view to_dir) {
  const std::string limit = std::to_string(PathBuffer::kCapacity - 1);
  if (from_dir.empty()) return "from_dir is empty";
  if (to_dir.empty()) return "to_dir is empty";
  if (from_dir.size() >= PathBuffer::kCapacity) return "from_dir is longer than " + limit + " characters";
  if (to_dir.size() >= PathBuffer::kCapacity) return "to_dir is longer than " + limit + " characters";
  return {};
}

bool holds(const std::vector<DirectoryId>& chain, const DirectoryId& id) {
  return std::find(chain.begin(), chain.end(), id) != chain.end();
}

// Trees that contain one another cannot be mirrored: the copies would feed
// themselves and the prune walk would delete the source from under itself.
// Judged by identity, so that a second name for a directory (a bind mount,
// a junction, a drive letter) does not slip past, and before to_dir is
// created, so that a refused run leaves nothing behind.
std::string check_overlap(const std::string& from_dir, const std::string& to_dir, FileSystem& fs) {
  std::vector<DirectoryId> from, to;
  bool from_exists = false, to_exists = false;
  std::string err;
  if (!fs.ancestry(from_dir.c_str(), &from, &from_exists, &err) || from.empty())
    return "cannot tell where from_dir lies: " + err;
  if (!fs.ancestry(to_dir.c_str(), &to, &to_exists, &err) || to.empty())
    return "cannot tell where to_dir lies: " + err;
  if (to_exists && to.front() == from.front()) return "to_dir " + to_dir + " is from_dir " + from_dir;
  if (holds(to, from.front())) return "to_dir " + to_dir + " lies inside from_dir " + from_dir;
  if (to_exists && holds(from, to.front())) return "from_dir " + from_dir + " lies inside to_dir " + to_dir;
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

  // Checked as typed: an empty to_dir must be refused, not read as ".".
  const std::string problem = check_paths(args.slot(1), args.slot(2));
  if (!problem.empty()) return refuse(problem);
  const std::string from_dir = directory_argument(args.slot(1));
  const std::string to_dir = without_dot_steps(directory_argument(args.slot(2)));

  // A preview is the restore run through services that plan and count.
  const bool preview = args.count() == 4 && args.slot(3) == kPreviewWord;
  Preview plan(system_fs, system_copier, make_copy_questions(), {from_dir, to_dir}, report);
  // The walks ask through a look-ahead that fetches their answers ahead of
  // them; what they decide and write stays the same.
  const std::unique_ptr<LookAheadFileSystem> ahead =
      make_look_ahead(preview ? plan.file_system() : system_fs, preview);
  FileSystem& fs = *ahead;
  Copier& copier = preview ? plan.copier() : system_copier;
  // Held for the whole run: the walks look entries up in this directory, and
  // the prune removes nothing once the path no longer names it. A missing
  // source taken for an empty one would empty the backup.
  std::string err;
  const std::unique_ptr<HeldDirectory> source_root = fs.hold(from_dir.c_str(), &err);
  if (!source_root) return refuse("from_dir cannot be listed: " + err);

  const std::string overlap = check_overlap(from_dir, to_dir, fs);
  if (!overlap.empty()) return refuse(overlap);

  const std::string not_made = create_destination(to_dir, fs);
  PathBuffer source, destination;
  source.assign(from_dir);
  destination.assign(to_dir);

  const bool restore = args.count() == 4;
  if (restore && !preview && args.slot(3) != "restore") {
    write_stderr("error in  arg");
    return kUsageStatus;
  }
  if (!not_made.empty()) return refuse("to_dir cannot be created: " + not_made);
  // Not a usage error: the command was right, the source was not there.
  if (const std::string empty = empty_source_refusal(*source_root, from_dir, to_dir, fs, report);
      !empty.empty()) {
    write_stderr("mirt: " + empty + "\n");
    return 1;
  }
  fs.set_source_root(source.c_str());
  fs.confine_changes_to(destination.c_str());
  if (!preview) fs.learn_destination(destination.c_str());
  WalkServices services{fs, copier, report};
  if (restore) {
    ahead->expect_update(source.c_str(), destination.c_str());
    update_walk(*source_root, source, destination, services);
  } else {
    // Mostly copies into an empty backup, where there is little to ask.
    first_backup_walk(*source_root, source, destination, services);
  }
  // Pruning always comes after the copies, so nothing just copied is a candidate.
  if (source_root->in_place(&err)) {
    ahead->expect_prune(destination.c_str(), source.c_str());
    prune_walk(destination, source, *source_root, services);
  } else {
    report.failure(err + " (nothing removed from " + to_dir + ")");
  }
  ahead->walks_done();
  // Exit 0 says the backup is on disk, not in memory.
  if (!fs.make_durable(destination.c_str(), &err)) report.failure(err);

  flush_stdout();
  // A preview copies and removes nothing: its own line says what restore would do.
  if (preview) {
    plan.summary();
    report.failure_summary();
  } else {
    report.summary();
  }
  return report.failures() == 0 ? 0 : 1;
}

}  // namespace mirt
