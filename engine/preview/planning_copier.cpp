/*
 * Plans the copies a restore run would make without copying anything. Each request is checked
 * against the Plan's view of the destination, so earlier planned removals, directories and copies
 * shape later answers. A planned file is recorded in the Plan and printed as "SRC -> DST"; a copy
 * the copier could not make is said on standard error instead. plan_tree plans a directory before
 * its contents, then sends subdirectories back to plan_tree and files to plan_file.
 */
#include "preview/planning_copier.h"

#include "names/names.h"
#include "path/path.h"
#include "platform/console.h"
#include "platform/copy_facts.h"
#include "preview/plan.h"
#include "report.h"

namespace mirt {

template <typename Visit>
void PlanningCopier::for_each_listed(const std::string& dir, bool walked, Visit visit) {
  std::string err;
  std::unique_ptr<Listing> listing = plan_.listing(dir, &err);
  // A listing that cannot be opened is a failure of the run, and nothing in it is visited.
  if (!listing) return report_.failure(err);
  DirEntry entry{};
  Listing::Found step;
  // Refused names do not end the loop; it stops at the end or at a failed step, which is reported
  // after it.
  while ((step = listing->next(&entry, &err)) == Listing::Found::entry || step == Listing::Found::refused) {
    if (step == Listing::Found::refused) {
      // plan_tree passes false, so every refused name under a planned tree is reported here.
      if (!walked) report_.failure(err);
    } else if (!is_dot_entry(entry.name)) {
      visit(std::string(entry.name));
    }
  }
  if (step == Listing::Found::failed) report_.failure(err);
}

void PlanningCopier::first_backup_copy(const char* source_root, const char*) {
  report_.failure("preview(" + std::string(source_root) + "): a first backup is not planned");
}

void PlanningCopier::copy_directory(const char* source_dir, const char* destination_dir) {
  plan_tree(source_dir, destination_dir);
}

void PlanningCopier::copy_file(const char* source_file, const char* destination_dir) {
  const std::string source = source_file;
  const std::string name = last_name(source);
  // destination_dir ends with a separator, so "/src/a" into "/dst/" gives "/dst/a".
  const std::string destination = destination_dir + name;
  std::string err;
  CopyFacts facts;
  if (!questions_.copy_facts(source_file, &facts, &err)) return report_.failure(err);
  // A link to a directory goes across as the directory it shows.
  if (facts.directory) return plan_tree(source, destination);
  // A directory that is neither writable now nor planned leaves the copy out as one that would
  // fail, not as a failure of the run.
  if (plan_.usable_directory(destination_dir, &err))
    plan_file(source, destination);
  else
    would_fail(source, destination, err);
}

void PlanningCopier::plan_tree(const std::string& source, const std::string& destination) {
  // When the directory cannot be planned (already said), nothing beneath it is visited.
  if (!plan_directory(source, destination)) return;
  for_each_listed(source, false, [&](const std::string& name) {
    const std::string from = join_path(source, name), to = join_path(destination, name);
    std::string err;
    CopyFacts facts;
    if (!questions_.copy_facts(from.c_str(), &facts, &err))
      report_.failure(err);
    else if (facts.directory)
      plan_tree(from, to);
    else
      plan_file(from, to);
  });
}

void PlanningCopier::plan_file(const std::string& source, const std::string& destination) {
  // A longest of 0 sets no limit; with 16, "/w/src/much_longer" (18 characters) would fail while
  // "/w/src/short" (12) is planned.
  const std::size_t longest = real_.longest_path();
  if (longest > 0 && (source.size() > longest || destination.size() > longest))
    return would_fail(source, destination, "the path is longer than the " + std::to_string(longest) +
                                               " characters the copier can copy");
  std::string err;
  CopyFacts from, to;
  // Any of these three failing is a failure of the run, and the copy is not planned.
  if (!questions_.readable_for_copy(source.c_str(), &err) || !questions_.copy_facts(source.c_str(), &from, &err) ||
      !questions_.copy_facts(destination.c_str(), &to, &err))
    return report_.failure(err);
  // As the run says it, once, with no copy: the destination's medium holds no links.
  if (from.link && !destination_holds_links()) {
    // The note is made once per source, so a source planned a second time is not said again.
    if (links_not_kept_.insert(source).second) report_.link_not_kept(source, plan_.roots().destination);
    return;
  }
  // Asked through the plan, so a directory planned away earlier is missing here and no longer in
  // the way.
  const EntryKind there = plan_.lookup(destination, &err);
  if (there == EntryKind::failed) return report_.failure(err);
  if (there == EntryKind::directory) return would_fail(source, destination, "a directory stands there");
  // What an earlier copy of this run put there is the source's own, not the backup's.
  const bool over_file = to.exists && !plan_.copy_source(destination) && !plan_.planned_anew(destination);
  // A destination modified 60 seconds after its source gives a_newer_file and the mark on the
  // printed line.
  const bool over_newer = over_file && to.modified > from.modified;
  plan_.add_copy(source, destination, from.size,
                 over_newer ? Plan::Over::a_newer_file : over_file ? Plan::Over::a_file : Plan::Over::nothing);
  write_stdout(source + " -> " + destination + (over_newer ? kOverwritesNewerMark : "") + "\n");
}

bool PlanningCopier::destination_holds_links() {
  // Asked on first use only; later calls reuse the stored answer.
  if (!holds_links_) holds_links_ = questions_.holds_links(plan_.roots().destination.c_str());
  return *holds_links_;
}

bool PlanningCopier::plan_directory(const std::string& source, const std::string& destination) {
  std::string err;
  switch (plan_.lookup(destination, &err)) {
    case EntryKind::directory:
      return true;
    case EntryKind::missing:
      // The parent must be writable now or already planned; when it is not, err holds its reason
      // for the would-fail line.
      if (!plan_.usable_directory(parent_of(destination), &err)) break;
      plan_.add_directory(destination);
      return true;
    // A failed lookup is a failure of the run, not a copy left out, so no would-fail line is said.
    case EntryKind::failed:
      report_.failure(err);
      return false;
    case EntryKind::file:
    case EntryKind::link:
      err = "something that is not a directory stands there";
      break;
  }
  would_fail(source, destination, err);
  return false;
}

void PlanningCopier::would_fail(const std::string& source, const std::string& destination, const std::string& why) {
  write_stderr("preview: " + source + " -> " + destination + " would fail: " + why + "\n");
}

}  // namespace mirt
