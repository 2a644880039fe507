#include "walk/update_walk.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/copier.h"
#include "versions/run_folder.h"
#include "walk/listing_loop.h"
#include "walk/removal.h"
#include "walk/source_check.h"
#include "walk/tree_scan.h"
#include "walk/volume_folders.h"
#include "walk/walk_questions.h"

namespace mirt {

namespace {

// `refresh` brings across what the destination lacks and files that differ,
// and walks into no directory: what stands there as another kind the walk
// that judged it has left as that walk leaves it.
enum class Mode { update, first_backup, refresh };

void walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination, WalkServices& services,
          Mode mode);

// Whether a whole-tree copy between `tree` and `other` must be walked
// instead, judged by what `tree` holds: a path below it is as long on the
// other side plus the difference of the two roots.
bool walk_needed(PathBuffer& tree, const PathBuffer& other, WalkServices& services) {
  std::size_t longest = services.copier.longest_path();
  if (!services.copier.follows_links() && longest == 0) return false;
  const std::size_t grows = other.size() > tree.size() ? other.size() - tree.size() : 0;
  if (longest > 0) longest = longest > grows ? longest - grows : 1;
  return needs_walk(tree, services.fs, longest);
}

// Whether a whole-tree copy would bring the versions folder of a backup
// restored from across, or a volume's own folders across or into the
// destination volume's (either root is a volume's root, and the source holds
// such a name). The walk then leaves them alone. The versions folder is
// asked for by name; only at a volume's root is the source listed.
bool own_folders_on_the_way(HeldDirectory& source_dir, const PathBuffer& source, const PathBuffer& destination,
                            WalkServices& services) {
  std::string ignored;
  if (engines_own(source.view(), kVersionsFolder, services) &&
      source_dir.lookup(std::string(kVersionsFolder).c_str(), &ignored) != EntryKind::missing)
    return true;  // there, or the walk says why it cannot tell
  VolumeFolders& volumes = services.volume_folders;
  if (!volumes.may_be_root(source.view()) && !volumes.may_be_root(destination.view())) return false;
  const std::unique_ptr<Listing> listing = source_dir.list(&ignored);
  if (!listing) return true;  // the walk says why
  DirEntry entry{};
  Listing::Found found;
  while ((found = listing->next(&entry, &ignored)) != Listing::Found::end) {
    if (found == Listing::Found::failed) return true;
    if (found == Listing::Found::entry && volume_folder_name(entry.name, volumes.naming())) return true;
  }
  return false;
}

bool held_in_backup(EntryKind kind) { return kind != EntryKind::missing && kind != EntryKind::failed; }

// Whether the backup holds, under its own spelling, another entry of the
// source that it takes `name` for: brought across, `name` would land on
// that entry's copy. Refused instead, so neither twin's copy is written
// over the other's.
bool twin_held_in_backup(HeldDirectory& source_dir, const char* name, const PathBuffer& source,
                         const PathBuffer& destination, WalkServices& services) {
  const std::string twin = source_dir.spelled_otherwise(name);
  if (twin.empty()) return false;
  if (!services.fs.names_one_entry(destination.sibling(name, twin).c_str(), destination.c_str())) return false;
  services.failure("copy(" + std::string(source.view()) + "): " + kCaseTwinReason + "; left as it is");
  return true;
}

// A directory new to the backup has nothing to compare: walked, it is walked
// as an update.
Mode inside_new_directory(Mode mode) { return mode == Mode::refresh ? Mode::update : mode; }

void copy_whole(PathBuffer& source, PathBuffer& destination, WalkServices& services, Mode mode) {
  if (mode == Mode::first_backup)
    services.copier.first_backup_copy(source.c_str(), destination.c_str());
  else
    services.copier.copy_directory(source.c_str(), destination.c_str());
}

void walk_into(HeldDirectory& parent, const char* name, PathBuffer& source, PathBuffer& destination,
               WalkServices& services, Mode mode) {
  std::string err;
  const std::unique_ptr<HeldDirectory> child = parent.hold(name, &err);
  if (!child) return services.failure(err);
  walk(*child, source, destination, services, mode);
}

// A source directory and whatever stands at its place in the destination.
void bring_directory(HeldDirectory& parent, const char* name, SourceCheck& source_check, PathBuffer& source,
                     PathBuffer& destination, WalkServices& services, Mode mode) {
  std::string err;
  const EntryKind there = services.fs.lookup(destination.c_str(), &err);
  if (held_in_backup(there) && mode != Mode::refresh &&
      twin_held_in_backup(parent, name, source, destination, services))
    return;
  switch (there) {
    case EntryKind::failed:
      return services.failure(err);
    case EntryKind::file:
    case EntryKind::link:
      if (mode == Mode::refresh) return;
      // A file, link or special file of the directory's name is replaced in
      // this run; a link is removed as a link, never written through.
      if (!source_check.in_place() || !remove_from_backup(destination, false, services)) return;
      [[fallthrough]];
    case EntryKind::missing:
      if (!source_check.in_place()) return;
      if (!walk_needed(source, destination, services)) return copy_whole(source, destination, services, mode);
      if (!services.fs.make_directory(destination.c_str(), &err)) return services.failure(err);
      return walk_into(parent, name, source, destination, services, inside_new_directory(mode));
    case EntryKind::directory:
      if (mode == Mode::refresh) return;
      if (mode == Mode::first_backup && !walk_needed(source, destination, services) &&
          !walk_needed(destination, source, services)) {
        if (source_check.in_place()) copy_whole(source, destination, services, mode);
        return;
      }
      return walk_into(parent, name, source, destination, services, mode);
  }
}

// Whether a refresh leaves the destination's entry for a source file: the
// same file (under the first backup's rule, one not older than the source),
// a directory, or one that cannot be looked up (reported).
bool kept_as_it_is(const PathBuffer& source, const PathBuffer& destination, WalkServices& services) {
  std::string err;
  switch (services.fs.lookup(destination.c_str(), &err)) {
    case EntryKind::missing:
      return false;
    case EntryKind::failed:
      services.failure(err);
      return true;
    case EntryKind::directory:
      return true;
    case EntryKind::file:
    case EntryKind::link:
      break;
  }
  if (services.first_backup) return !services.fs.newer_in_source(source.c_str(), destination.c_str());
  return services.fs.same_file(source.c_str(), destination.c_str());
}

void walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination, WalkServices& services,
          Mode mode) {
  std::string listing_err;
  const std::unique_ptr<Listing> listing = source_dir.list(&listing_err);
  SourceCheck source_check(source_dir, services, "nothing more copied into", destination.view());
  const std::size_t source_length = source.size(), destination_length = destination.size();
  for_each_entry(listing.get(), listing_err, source, destination, services, [&](const DirEntry& entry) {
    // Neither the source volume's own folder nor one the destination's
    // volume keeps under that name is the backup's.
    if (engines_own(source.view().substr(0, source_length), entry.name, services) ||
        engines_own(destination.view().substr(0, destination_length), entry.name, services) ||
        left_alone(source, source_length, entry.name, services) ||
        left_alone(destination, destination_length, entry.name, services))
      return;
    if (update_question(entry) == UpdateQuestion::destination_kind)
      return bring_directory(source_dir, entry.name, source_check, source, destination, services, mode);
    std::string err;
    const bool judged = mode == Mode::refresh ? kept_as_it_is(source, destination, services)
                                              : services.fs.same_file(source.c_str(), destination.c_str());
    if (judged || !source_check.in_place()) return;
    const EntryKind there = services.fs.lookup(destination.c_str(), &err);
    if (held_in_backup(there) && twin_held_in_backup(source_dir, entry.name, source, destination, services)) return;
    // A directory where the source has a file, a link or a special file
    // would refuse the copy: it goes first, with its "rm dir" line.
    if (there == EntryKind::directory && !remove_from_backup(destination, true, services)) return;
    destination.cut(destination.size() - std::strlen(entry.name));  // keeps the separator: the file's directory
    services.copier.copy_file(source.c_str(), destination.c_str());
  });
}

}  // namespace

void update_walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination, WalkServices& services) {
  walk(source_dir, source, destination, services, Mode::update);
  services.copier.flush();
}

void first_backup_walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination,
                       WalkServices& services) {
  if (own_folders_on_the_way(source_dir, source, destination, services) ||
      walk_needed(source, destination, services) || walk_needed(destination, source, services))
    walk(source_dir, source, destination, services, Mode::first_backup);
  else
    services.copier.first_backup_copy(source.c_str(), destination.c_str());
  services.copier.flush();
}

void refresh_directory(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination,
                       WalkServices& services) {
  walk(source_dir, source, destination, services, Mode::refresh);
  services.copier.flush();
}

}  // namespace mirt
