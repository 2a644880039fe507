#include "walk/prune_walk.h"

#include <memory>
#include <string>

#include "platform/copier.h"
#include "report.h"
#include "rules/temporary_name.h"
#include "walk/listing_loop.h"
#include "walk/path_buffer.h"
#include "walk/removal.h"
#include "walk/source_changes.h"
#include "walk/source_check.h"
#include "walk/volume_folders.h"

namespace mirt {

namespace {

// Renames the destination entry at the end of `destination` to `spelled`
// and moves both buffers to the new name. A rename the destination refuses
// keeps the entry as it is, reported: its data is still the backup's.
bool respell(PathBuffer& destination, PathBuffer& source, const std::string& name, const std::string& spelled,
             WalkServices& services) {
  const std::size_t destination_dir = destination.size() - name.size();
  const std::size_t source_dir = source.size() - name.size();
  std::string err;
  if (!services.fs.rename_entry(destination.c_str(), destination.sibling(name, spelled).c_str(), &err)) {
    services.failure(err + "; kept as " + std::string(destination.view()));
    return false;
  }
  destination.cut(destination_dir);
  source.cut(source_dir);
  return destination.push(spelled) && source.push(spelled);
}

// What stands in the backup, as the prune judges it: a directory is kept
// only for a directory, a link only for a link, anything else for anything
// but a directory.
enum class BackupKind { directory, link, other };

BackupKind listed_kind(const DirEntry& entry) {
  if (entry.is_directory) return BackupKind::directory;
  return entry.is_link ? BackupKind::link : BackupKind::other;
}

bool is_stale(BackupKind backup, EntryKind in_source) {
  switch (backup) {
    case BackupKind::directory:
      return in_source != EntryKind::directory;
    case BackupKind::link:
      return in_source != EntryKind::link;
    case BackupKind::other:
      break;
  }
  return in_source == EntryKind::missing || in_source == EntryKind::directory;
}

// The source's entry as the prune weighs it: the source volume's own folder
// is none of the backup's, so an entry of its name in an ordinary folder of
// the backup goes as one the source lacks. False when that cannot be told
// (reported; the backup's entry is kept).
bool weigh_source(EntryKind* in_source, const PathBuffer& source, std::size_t source_length, const std::string& name,
                  const PathBuffer& destination, WalkServices& services) {
  if (*in_source == EntryKind::missing || *in_source == EntryKind::failed) return true;
  switch (judge_entry(source, source_length, name, destination.view(), services)) {
    case VolumeFolders::Verdict::ordinary:
      return true;
    case VolumeFolders::Verdict::volume_own:
      *in_source = EntryKind::missing;
      return true;
    case VolumeFolders::Verdict::unknown:
      break;
  }
  return false;
}

// Both sides of an entry once more, after its source directory was brought
// across again. False when nothing is left to judge: the backup's entry is
// gone, or a lookup failed (reported).
bool look_again(const PathBuffer& destination, HeldDirectory& source_dir, const PathBuffer& source,
                std::size_t source_length, const std::string& name, BackupKind* backup, EntryKind* in_source,
                WalkServices& services) {
  std::string err;
  switch (services.fs.lookup(destination.c_str(), &err)) {
    case EntryKind::missing:
      return false;
    case EntryKind::failed:
      services.failure(err);
      return false;
    case EntryKind::directory:
      *backup = BackupKind::directory;
      break;
    case EntryKind::link:
      *backup = BackupKind::link;
      break;
    case EntryKind::file:
      *backup = BackupKind::other;
      break;
  }
  *in_source = source_dir.lookup(name.c_str(), &err);
  if (*in_source != EntryKind::failed)
    return weigh_source(in_source, source, source_length, name, destination, services);
  services.failure(err + " (kept " + std::string(destination.view()) + ")");
  return false;
}

// An entry the source's medium could never hold (a link on a stick, a
// name it refuses) is absent from it whatever the user did: it is left as
// it is, and counted for the run's note.
bool unheld_by_source(HeldDirectory& source_dir, const std::string& name, const DirEntry& entry,
                      WalkServices& services) {
  const MediumLimits limits = source_dir.medium_limits();
  if (limits.could_hold(name, entry.is_link)) return false;
  services.report.left_unheld(limits.lacks());
  return true;
}

}  // namespace

void prune_walk(PathBuffer& destination, PathBuffer& source, HeldDirectory& source_dir, WalkServices& services) {
  std::string listing_err;
  const std::unique_ptr<Listing> listing = services.fs.open_listing(destination.c_str(), &listing_err);
  SourceCheck source_check(source_dir, services, "nothing removed from", destination.view());
  SourceChanges changes(source_dir, source_check, source, destination, services);
  changes.settle();
  const std::size_t destination_length = destination.size(), source_length = source.size();
  for_each_entry(listing.get(), listing_err, destination, source, services, [&](const DirEntry& entry) {
    if (engines_own(destination.view().substr(0, destination_length), entry.name, services) ||
        left_alone(destination, destination_length, entry.name, services))
      return;
    std::string err;
    std::string name = entry.name;
    EntryKind in_source = source_dir.lookup(name.c_str(), &err);
    // Where the backup folds letter case, the update walk has just brought
    // a source entry whose case changed onto this one: it takes the source's
    // spelling rather than being removed as absent.
    if (in_source == EntryKind::missing) {
      const std::string spelled = source_dir.spelled_otherwise(name.c_str());
      if (!spelled.empty() &&
          services.fs.names_one_entry(destination.c_str(), destination.sibling(name, spelled).c_str())) {
        if (!respell(destination, source, name, spelled, services)) return;
        name = spelled;
        in_source = source_dir.lookup(name.c_str(), &err);
      }
    }
    if (in_source == EntryKind::failed) {
      services.failure(err + " (kept " + std::string(destination.view()) + ")");
      return;
    }
    if (!weigh_source(&in_source, source, source_length, name, destination, services)) return;
    BackupKind backup = listed_kind(entry);
    // The engine's own leftovers: a copy or a probe, a link's among them.
    if (backup != BackupKind::directory && in_source == EntryKind::missing && is_temporary_name(name))
      return remove_leftover(destination, services);
    if (in_source == EntryKind::missing && unheld_by_source(source_dir, name, entry, services)) return;
    while (is_stale(backup, in_source)) {
      if (!source_check.in_place()) return;
      switch (changes.settle()) {
        case SourceChanges::Settled::keeps_changing:
          return;
        case SourceChanges::Settled::unchanged:
          if (remove_from_backup(destination, backup == BackupKind::directory, services)) changes.removed();
          return;
        case SourceChanges::Settled::listed_again:
          if (!look_again(destination, source_dir, source, source_length, name, &backup, &in_source, services)) return;
          break;
      }
    }
    if (backup != BackupKind::directory) return;
    const std::unique_ptr<HeldDirectory> child = source_dir.hold(name.c_str(), &err);
    if (!child) {
      services.failure(err + " (kept " + std::string(destination.view()) + ")");
      return;
    }
    prune_walk(destination, source, *child, services);
    // Last, as the removals inside have just changed its time.
    services.copier.copy_directory_metadata(source.c_str(), destination.c_str());
  });
  changes.finish();
}

}  // namespace mirt
