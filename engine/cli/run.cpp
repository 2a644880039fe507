#include "cli/run.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "ahead/look_ahead_file_system.h"
#include "ahead/own_work_copier.h"
#include "cli/destination.h"
#include "cli/empty_source.h"
#include "cli/gone_medium.h"
#include "cli/options.h"
#include "cli/overlap.h"
#include "platform/console.h"
#include "platform/copier.h"
#include "platform/copy_facts.h"
#include "platform/root_paths.h"
#include "platform/run_lock.h"
#include "preview/preview.h"
#include "report.h"
#include "walk/prune_walk.h"
#include "walk/update_walk.h"
#include "versions/versions_keeper.h"
#include "walk/volume_folders.h"

namespace mirt {

namespace {

constexpr int kUsageStatus = -1;

int refuse(const std::string& why) {
  write_stderr("mirt: " + why + "\n");
  return kUsageStatus;
}

// Not a usage error either: the same command succeeds once the other run is done.
int refuse_beside(std::uint64_t other_process, const std::string& to_dir) {
  const std::string who =
      other_process == 0 ? "another run" : "another run (process " + std::to_string(other_process) + ")";
  write_stderr("mirt: " + who + " is working in " + to_dir + "; nothing was copied or removed\n");
  return 1;
}

// Run folders past their days go before the run adds its own.
void drop_expired_versions(VersionsKeeper& versions, std::time_t now, WalkServices& services) {
  const VersionsKeeper::Dropped dropped = versions.drop_expired(now);
  if (dropped.runs > 0) services.note(dropped_runs_line(dropped.runs, versions.days()) + "\n");
  if (!dropped.failure.empty()) services.failure(dropped.failure);
}

// The walks in their order over services made for the run's roots.
int run_walks(const RunRequest& request, FileSystem& system_fs, Copier& copier, VersionsKeeper& versions,
              Preview* plan, Report& report, const FileSystemMaker& make_files) {
  const RunRoots& roots = request.roots;
  const bool preview = plan != nullptr;
  // The walks ask through a look-ahead that fetches their answers ahead of
  // them; what they decide and write stays the same.
  const std::unique_ptr<LookAheadFileSystem> ahead = make_look_ahead(
      preview ? plan->file_system() : system_fs, [&] { return make_files(roots); }, preview);
  FileSystem& fs = *ahead;
  // Held for the whole run: the walks look entries up in this directory, and
  // the prune removes nothing once the path no longer names it. A missing
  // source taken for an empty one would empty the backup.
  std::string err;
  const std::unique_ptr<HeldDirectory> source_root = fs.hold(roots.source.c_str(), &err);
  if (!source_root) return refuse("from_dir cannot be listed: " + err);
  VolumeFolders volume_folders(fs);
  // Not a usage error: the command was right, the source was not there.
  if (const std::string empty =
          empty_source_refusal(*source_root, roots.source, roots.destination, fs, volume_folders, report);
      !empty.empty()) {
    write_stderr("mirt: " + empty + "\n");
    return 1;
  }
  if (!preview) fs.learn_destination();
  PathBuffer source, destination;
  source.assign(roots.source);
  destination.assign(roots.destination);
  OwnWorkCopier watched_copier(copier, *ahead);
  WalkServices services{fs, watched_copier, report, volume_folders, now_for_run(), request.mode == Mode::first_backup};
  services.versions = &versions;
  drop_expired_versions(versions, static_cast<std::time_t>(services.run_started / 1000000000), services);
  if (request.mode == Mode::first_backup) {
    // Mostly copies into an empty backup, where there is little to ask.
    first_backup_walk(*source_root, source, destination, services);
  } else {
    ahead->expect_update(source.c_str(), destination.c_str());
    update_walk(*source_root, source, destination, services);
  }
  // Pruning always comes after the copies, so nothing just copied is a
  // candidate, and never once a medium went away (the run has ended, and says
  // nothing more): a source pulled lacks everything.
  const bool source_in_place = !report.ended() && source_root->in_place(&err);
  if (source_in_place) {
    ahead->expect_prune(destination.c_str(), source.c_str());
    prune_walk(destination, source, *source_root, services);
    const std::string unheld = report.unheld_note(roots.source, roots.destination);
    if (!unheld.empty()) services.note(unheld);
  } else {
    report.failure(err + " (nothing removed from " + roots.destination + ")");
  }
  if (!report.ended()) services.copier.retry_short_of_room();
  // The backup's own top folder is mirrored as every folder below it is,
  // last, after the removals, the copies tried again and the medium's probes
  // changed its time.
  if (source_in_place && !report.ended())
    services.copier.copy_directory_metadata(source.c_str(), destination.c_str());
  ahead->walks_done();
  // Exit 0 says the backup is on disk, not in memory.
  if (!fs.make_durable(&err)) report.failure(err);

  flush_stdout();
  // A preview copies and removes nothing: its own line says what restore would do.
  if (preview) {
    plan->summary();
    report.failure_summary();
  } else {
    report.summary();
  }
  return report.failures() == 0 ? 0 : 1;
}

}  // namespace

int run(int argc, const char* const* argv, const RunSettings& settings, Report& report,
        const FileSystemMaker& make_files) {
  const ParsedOptions parsed = parse_options(argc, argv);
  if (!parsed.usage.empty()) {
    write_stdout(parsed.usage);
    return kUsageStatus;
  }
  if (!parsed.refusal.empty()) return refuse(parsed.refusal);
  const RunRequest& request = parsed.request;
  const RunRoots& roots = request.roots;

  // The run's services are made once its roots exist, so that what they
  // resolve of them is what the run works in. A preview creates nothing:
  // its services plan the destination path along with the rest.
  const std::unique_ptr<RootPaths> system_paths = make_root_paths();
  std::unique_ptr<FileSystem> system_fs;
  std::unique_ptr<Copier> system_copier;
  std::optional<VersionsKeeper> versions;
  std::optional<Preview> plan;
  const std::time_t started = std::time(nullptr);
  if (request.mode == Mode::preview) {
    system_fs = make_files(roots);
    system_copier = make_copier(report, roots);
    // A preview keeps nothing: it plans removals as they are without keeping.
    versions.emplace(*system_fs, roots.source, roots.destination, started, 0);
    plan.emplace(roots, *system_fs, *system_paths, *system_copier, make_copy_questions(), report,
                 settings.kept_days > 0);
  }
  RootPaths& paths = plan ? plan->root_paths() : *system_paths;

  std::string err;
  if (!paths.opens_as_source(roots.source.c_str(), &err)) return refuse("from_dir cannot be listed: " + err);
  const std::string overlap = overlap_refusal(roots, paths);
  if (!overlap.empty()) return refuse(overlap);
  const std::string not_made = create_destination(roots.destination, paths);
  // Word for word, and only once the destination is made: scripts and the
  // window have always met this text at this point.
  if (request.mode == Mode::unknown_word) {
    write_stderr("error in  arg");
    return kUsageStatus;
  }
  if (!not_made.empty()) return refuse("to_dir cannot be created: " + not_made);

  // Taken before anything in the destination changes, the probe of its
  // medium included, and held to the end. A preview changes nothing and
  // takes none.
  std::unique_ptr<RunLock> lock;
  if (!plan) {
    RunLockOutcome locked = lock_run(roots.destination);
    if (locked.taken) return refuse_beside(locked.other_process, roots.destination);
    if (!locked.unlocked.empty())
      write_stderr("mirt: " + locked.unlocked + "; a second run into it would not be kept out\n");
    lock = std::move(locked.held);
    system_fs = make_files(roots);
    versions.emplace(*system_fs, roots.source, roots.destination, started, settings.kept_days);
    system_copier = make_copier(report, roots, &*versions);
  }
  Copier& copier = plan ? plan->copier() : *system_copier;
  report.end_run_on([&roots](std::string_view failure) { return gone_medium_line(failure, roots); });
  return run_walks(request, *system_fs, copier, *versions, plan ? &*plan : nullptr, report, make_files);
}

}  // namespace mirt
