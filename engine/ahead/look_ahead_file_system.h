#pragma once
// The file services a walk sees while a look-ahead runs ahead of it: the
// directories the walk will enter are listed, and the answers it will ask
// for fetched, by a few workers (see PrefetchQueue), and the walk is handed
// them in its own order, so its lines, decisions and failures are those it
// would have made asking itself. A question the look-ahead did not foresee
// goes to the walk's own services, and so does every question whose answer
// would remove something: the prune walk's lookups in the held source
// directories, whether they still stand in place, and a lookup that finds
// something the update walk would remove, are never fetched ahead. Changes
// go to the walk's own services, once no worker is inside the tree they
// change.
//
// Unless told to start at once, the workers wait until the walk's calls are
// seen to wait on their device (see CallCost): on a cached tree they would
// cost more in hand-overs than they save. A walk's first directory is
// fetched on its own thread and timed: where that waits, the workers start
// with it in hand; otherwise it is served to the walk, whose own calls are
// timed from there, and the workers start, once they wait, at the next
// directory the walk enters, and again at each one they did not foresee.
//
// Only the device's waits count. The engine's own work (its copies, their
// syncs, its removals) holds up the answers too and would read as a slow
// device: its waits on the walk's thread are left out, so are the calls
// made while the copier works in the background, and the workers' fetches
// made beside it are not timed. Once the workers' fetches
// come from memory again, they stop and the walk asks for itself, timed
// again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ahead/call_cost.h"
#include "ahead/prefetch_queue.h"
#include "ahead/walk_fetcher.h"
#include "platform/copier.h"
#include "platform/file_system.h"

namespace mirt {

class LookAheadFileSystem : public FileSystem {
 public:
  enum class Start { at_once, when_calls_wait };
  LookAheadFileSystem(FileSystem& own, const WalkFetcher::MakeFileSystem& make, PrefetchLimits limits, Start start);
  ~LookAheadFileSystem() override;

  // Before each walk: the walk that comes next and its two roots.
  void expect_update(const char* source, const char* destination);
  void expect_prune(const char* destination, const char* source);
  // After the last walk.
  void walks_done();

  // Batches fetched and not yet taken, for tests that change a tree after
  // the look-ahead has read it.
  std::size_t ready() const { return queue_.ready(); }
  // Workers started so far.
  int workers() const { return queue_.workers(); }

  // The engine's own work on the walk's thread begins or ends (see
  // OwnWorkCopier); it may nest.
  void own_work_began();
  void own_work_ended();
  // The copier whose background work is the engine's own, or null.
  void watch(const Copier* copier) { copier_ = copier; }

  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override;
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override;
  EntryKind lookup(const char* path, std::string* err) override;
  bool same_file(const char* source, const char* destination) override;
  bool newer_in_source(const char* source, const char* destination) override {
    return own_.newer_in_source(source, destination);
  }
  void learn_destination() override;
  bool volume_root(const char* dir, bool* root, std::string* err) override { return own_.volume_root(dir, root, err); }
  VolumeNaming volume_naming() const override { return own_.volume_naming(); }
  bool make_directory(const char* path, std::string* err) override;
  bool hide(const char* path, std::string* err) override { return own_.hide(path, err); }
  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override;
  bool delete_file(const char* path, std::string* err) override;
  bool names_one_entry(const char* path, const char* other_path) override {
    return own_.names_one_entry(path, other_path);
  }
  bool rename_entry(const char* path, const char* new_path, std::string* err) override;
  bool make_durable(std::string* err) override { return own_.make_durable(err); }

 private:
  class ServedListing;
  class WatchedDirectory;
  void expect(WalkKind walk, const char* listed, const char* other);
  // True while the walk's own calls are timed: workers may still start.
  bool measuring() const { return walking_ && start_ == Start::when_calls_wait && !cost_.waits(); }
  bool own_work_under_way() const { return own_work_ > 0 || (copier_ && copier_->working()); }
  // Tells the queue whether the engine's own work is under way, when that changed.
  void tell_queue();
  // A change the walk makes, as the engine's own work.
  template <typename Change>
  bool change(Change make);
  // Stops the workers once their fetches no longer wait.
  void stop_when_quick();
  // A call of the walk's own services that answers `entries` entries, timed
  // while measuring(). Of a listing only the opening is timed (0 entries): a
  // wrapper around each listing to time its reads would cost more than the
  // look-ahead saves on a cached tree.
  template <typename Call>
  auto ask(Call call, std::size_t entries = 1);
  // The pair of directories the walk under way lists at `listed`.
  bool pair_at(const std::string& listed, WalkedPair* pair) const;
  // True with *listing (or null and *err) when `dir` was fetched ahead for
  // the walk under way and that walk `lists` such listings: the update walk
  // its held source directories, the prune walk the destination's. Other
  // listings (the scan for links ahead of a whole-tree copy) are read afresh
  // and leave the look-ahead's order alone.
  bool serve(WalkKind lists, const std::string& dir, std::unique_ptr<Listing>* listing, std::string* err);
  // The fetched entry a question is about, when it is the walk's current
  // entry and was asked this way; it is used once.
  FetchedEntry* answer(FetchedEntry::Asked asked, const char* listed_path, const char* other_path);

  FileSystem& own_;
  WalkFetcher fetcher_;
  PrefetchQueue queue_;  // after the fetcher: its workers stop first
  const bool enabled_;
  const Start start_;
  CallCost cost_;
  WalkedPair roots_;              // of the walk under way
  std::unique_ptr<Batch> first_;  // the walk's first directory, fetched on its thread
  bool started_ = false;          // the queue runs for the walk under way
  bool walking_ = false;
  int own_work_ = 0;  // how deep the engine's own work on the walk's thread is nested
  const Copier* copier_ = nullptr;
  bool queue_told_ = false;           // what the queue was last told of the engine's own work
  ServedListing* current_ = nullptr;  // the innermost listing the walk reads
};

// The look-ahead over `own`, the platform's file services or a preview's,
// with workers whose services `make` gives. A preview plans in memory its
// walk alone may touch, so it gets no workers. Otherwise the worker count
// adapts by itself, unless fixed_workers() says.
std::unique_ptr<LookAheadFileSystem> make_look_ahead(FileSystem& own, const WalkFetcher::MakeFileSystem& make,
                                                     bool planning);

}  // namespace mirt
