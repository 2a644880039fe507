#pragma once
// Fetches the directories of a depth-first walk ahead of it, on a few worker
// threads, so that the walk does not wait on one metadata call at a time.
//
// The directories are fetched in the order the walk will enter them: each
// fetched directory names the subdirectories the walk will enter, and the
// walk's order is that of their positions (a directory's position is its
// parent's followed by its index among the parent's entered children, so the
// walk's order is the order of positions). Workers take the earliest
// directory not yet fetched while fewer than `window` are held, and beyond
// that only the one the walk waits for, so memory stays bounded by the
// window however large the tree.
//
// The walk takes each directory's batch as it enters it. A directory the
// walk enters that the queue did not foresee is not served (the walk asks the
// file services itself); one that the walk has passed by is dropped with its
// subtree.
//
// Workers are added while the walk waits for them and fetches take long per
// entry (the answers come from a device or a network, not from memory), up
// to `max_workers`. A fetch that overlaps the engine's own work (its copies,
// syncs and removals, which hold up the device's answers too) is not timed.
// Once a window of timed fetches answers from memory (quickly, or slowly
// only because the workers were preempted, never stopping to wait), the
// queue says so: the waits its workers were started for have ended.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ahead/batch.h"

namespace mirt {

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // Fills the batch of one directory. Runs on worker thread `worker`
  // (0 <= worker < max_workers), never on two threads with the same index.
  virtual void fetch(const WalkedPair& directory, int worker, Batch* batch) = 0;
};

struct PrefetchLimits {
  int first_workers = 1;
  int max_workers = 16;
  std::size_t window = 64;  // directories fetched or being fetched, not yet taken
  // A fetch slower than this per entry is waiting on its device: a cached
  // stat costs one or two microseconds here, one from the disk ten or more.
  std::chrono::microseconds slow_entry{8};
  // Fetched entries judged together on whether the fetches still wait.
  std::size_t judged_entries = 512;
};

// What the queue reads its fetches' time from: the steady clock in a run; in
// a test, a clock that moves only as far as the test's fetches say, so that
// a busy machine cannot make a fetch from memory look slow.
class FetchClock {
 public:
  virtual ~FetchClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // How often the calling thread stopped to wait (see thread_waits.h);
  // empty where that is not counted, and then the time alone decides.
  virtual std::optional<std::uint64_t> thread_waits() const { return std::nullopt; }
};

const FetchClock& steady_fetch_clock();

class PrefetchQueue {
 public:
  PrefetchQueue(Fetcher& fetcher, PrefetchLimits limits, const FetchClock& clock = steady_fetch_clock());
  ~PrefetchQueue();
  PrefetchQueue(const PrefetchQueue&) = delete;
  PrefetchQueue& operator=(const PrefetchQueue&) = delete;

  // Begins a walk that enters `root` first; anything left of an earlier one
  // is dropped. `fetched`, when given, is the root's batch, fetched already.
  void start(const WalkedPair& root, std::unique_ptr<Batch> fetched = nullptr);
  // Ends the walk: what was fetched for it is dropped.
  void finish();

  // The batch of the directory the walk enters now, waiting for it if it is
  // being fetched; null when the queue did not foresee this directory.
  std::unique_ptr<Batch> take(const std::string& listed);

  // Drops the planned directories whose pair lies at `path` or below it, in
  // either tree, and waits until no worker is fetching one: for a caller
  // about to remove that tree, where a worker's open handle would stand in
  // the way.
  void release(const std::string& path);

  // The engine's own work begins or ends.
  void own_work(bool under_way);
  // True once a window of timed fetches since start() came from memory.
  bool fetches_quick() const;

  int workers() const;
  // Batches fetched and not yet taken, for tests that change a tree after
  // the queue has read it.
  std::size_t ready() const;

 private:
  using Position = std::vector<std::uint32_t>;
  enum class State { waiting, fetching, ready };
  struct Directory {
    WalkedPair pair;
    State state = State::waiting;
    std::unique_ptr<Batch> batch;
  };

  void work(int worker);
  std::map<Position, Directory>::iterator next_to_fetch();
  void drop(std::map<Position, Directory>::iterator from, std::map<Position, Directory>::iterator to);
  // Plans the directories the walk enters from the fetched `directory`, and
  // hands it its batch.
  void plan_children(std::map<Position, Directory>::iterator directory, std::unique_ptr<Batch> batch);
  bool fetches_wait_on_device() const;
  void add_worker();
  void time_fetch(std::chrono::steady_clock::duration took, std::size_t entries, std::optional<std::uint64_t> waits);

  Fetcher& fetcher_;
  const PrefetchLimits limits_;
  const FetchClock& clock_;

  mutable std::mutex lock_;
  std::condition_variable work_to_do_;
  std::condition_variable batch_ready_;  // also told when any fetch ends
  std::map<Position, Directory> planned_;
  std::unordered_map<std::string, Position> positions_;
  std::uint64_t walk_ = 0;  // which walk the planned directories belong to
  std::size_t held_ = 0;    // directories being fetched or fetched, not yet taken
  int busy_ = 0;
  std::vector<WalkedPair> fetching_;  // per worker, the directories it fetches now
  std::uint64_t fetched_entries_ = 0;
  std::chrono::steady_clock::duration fetch_time_{};
  struct FetchWindow {  // of timed fetches, judged together
    std::size_t entries = 0;
    std::chrono::steady_clock::duration time{};
    std::uint64_t waits = 0;
    bool waits_counted = true;
  } window_;
  bool quick_ = false;
  bool own_work_ = false;
  std::uint64_t own_work_began_ = 0;  // times it began, to tell a fetch it overlapped
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mirt
