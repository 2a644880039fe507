/*
 * Answers the walks' file system questions and takes their changes into the Plan, so a preview
 * walks the destination as it would stand without changing the disk. Listings, lookups, new
 * directories and removals go to the Plan; the other questions fall to the real services where the
 * plan has nothing to say.
 */
#include "preview/planning_file_system.h"

#include "preview/plan.h"

namespace mirt {

std::unique_ptr<Listing> PlanningFileSystem::open_listing(const char* dir, std::string* err) {
  return plan_.listing(dir, err);
}

EntryKind PlanningFileSystem::lookup(const char* path, std::string* err) { return plan_.lookup(path, err); }

bool PlanningFileSystem::same_file(const char* source, const char* destination) {
  // A destination with a planned copy is the same file only when that copy's source is this
  // source.
  if (const std::string* planned = plan_.copy_source(destination)) return *planned == source;
  return real_.same_file(source, destination);
}

bool PlanningFileSystem::volume_root(const char* dir, bool* root, std::string* err) {
  // A directory the plan makes is not on disk yet, so it is taken as no volume root.
  if (!plan_.planned_directory(dir)) return real_.volume_root(dir, root, err);
  *root = false;
  return true;
}

bool PlanningFileSystem::make_directory(const char* path, std::string* err) {
  return plan_.make_directory(path, err);
}

// The removed count is left unwritten; the Plan counts what the removal takes.
bool PlanningFileSystem::remove_tree(const char* path, std::uint64_t*, std::string* err) {
  return plan_.remove(path, true, err);
}

bool PlanningFileSystem::names_one_entry(const char* path, const char* other_path) {
  // A path the plan copies to or makes no longer holds the real entry, so it is not taken as
  // naming the same entry.
  if (plan_.copy_source(other_path) || plan_.planned_directory(other_path)) return false;
  return real_.names_one_entry(path, other_path);
}

bool PlanningFileSystem::delete_file(const char* path, std::string* err) { return plan_.remove(path, false, err); }

bool PlanningFileSystem::ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists,
                                  std::string* err) {
  if (!real_paths_.ancestry(path, chain, exists, err)) return false;
  // A path missing on disk still exists once the plan makes it a directory.
  if (!*exists) *exists = plan_.planned_directory(path);
  return true;
}

}  // namespace mirt
