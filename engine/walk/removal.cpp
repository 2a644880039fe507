#include "walk/removal.h"

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/copier.h"
#include "platform/file_system.h"
#include "report.h"
#include "versions/versions_keeper.h"

namespace mirt {

namespace {

void announce(const PathBuffer& destination, bool is_directory, std::string_view after) {
  std::string line(is_directory ? "rm dir: " : "rm file: ");
  line += destination.view();
  line += after;
  line += " \n";
  write_stdout(line);
  flush_stdout();
}

}  // namespace

bool remove_from_backup(const PathBuffer& destination, bool is_directory, WalkServices& services) {
  // A copy waiting in what is removed goes in first, and its lines before this one.
  services.copier.flush();
  std::string err;
  std::uint64_t gone = 0;
  // A move is said once it is done: killed half-way, the run leaves the
  // entry in its place or in the versions folder, never neither.
  VersionsKeeper* versions = services.versions;
  std::string not_kept;
  if (versions && versions->keeping()) {
    if (versions->keep(services.fs, std::string(destination.view()), is_directory, &gone, &err)) {
      announce(destination, is_directory, " (kept in " + versions->run_folder() + ")");
      services.report.kept(gone);
      return true;
    }
    not_kept = " (not kept: " + err + ")";
    err.clear();
  }
  announce(destination, is_directory, not_kept);
  const bool removed = is_directory ? services.fs.remove_tree(destination.c_str(), &gone, &err)
                                    : services.fs.delete_file(destination.c_str(), &err);
  if (!is_directory && removed) gone = 1;
  services.report.removed(gone);
  if (!removed) services.failure(err);
  return removed;
}

void remove_leftover(const PathBuffer& destination, WalkServices& services) {
  std::string err;
  // A listing read while a changed folder was brought across again can show
  // this run's own copy under the temporary name it has since left.
  if (services.fs.lookup(destination.c_str(), &err) == EntryKind::missing) return;
  if (!services.fs.delete_file(destination.c_str(), &err)) services.failure(err);
}

}  // namespace mirt
