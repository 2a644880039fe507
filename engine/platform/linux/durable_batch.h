#pragma once
// A copy counts as current only once its data is on stable storage, and a
// sync of each copy would cost more than the copy itself: so the copies of a
// batch wait under their temporary names, each file system they are on is
// synced once, and only then do the batch's actions run, in the order they
// were added: the copies are put in place, and what was to be said or done
// after them is. One batch is synced in the background while the next one
// is written. A batch of a few copies that may be synced one by one is left
// to its settles to sync so. Used on one thread, and flushed before it goes.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <unordered_set>
#include <vector>

namespace mirt {

class Report;

class DurableBatch {
 public:
  // What became of a copy's sync, told to its settle.
  enum class Synced {
    with_batch,  // durable: the copy may be put in place
    failed,      // the batch's sync failed, said once: the copy must be discarded
    left_to_copy,  // not synced: the copy is to be synced on its own before it is put in place
  };
  using Settle = std::function<void(Synced)>;

  explicit DurableBatch(Report& report) : report_(report) {}
  DurableBatch(const DurableBatch&) = delete;
  DurableBatch& operator=(const DurableBatch&) = delete;

  // A copy of `bytes` written into the open directory `dir` (named
  // `dir_path` in messages), which must stay open until `settle` has run.
  // `may_sync_alone` says the settle can sync it on its own. A full batch
  // goes to be synced.
  void add_copy(int dir, const std::string& dir_path, off_t bytes, bool may_sync_alone, Settle settle);
  // Runs `action` after the copies added before it are settled.
  void add(std::function<void()> action);
  // Syncs what the copies are on and runs every action, then starts afresh.
  // A failed sync is reported once, and its batch's copies are discarded.
  void flush();
  // True while a batch is being synced in the background.
  bool syncing() const {
    return sync_.valid() && sync_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }

 private:
  struct Device {
    dev_t id;
    int dir;
    std::string path;
  };
  struct Batch {
    std::vector<Settle> actions;
    std::vector<Device> devices;
    // The directories whose file system is among `devices`: held open
    // until the batch is settled, no number stands for two of them.
    std::unordered_set<int> dirs_told;
    std::size_t copies = 0;
    std::size_t directories = 0;  // switches between directories: each holds one open
    off_t bytes = 0;
    int last_dir = -1;
    bool all_may_sync_alone = true;
    bool left_to_copies = false;  // settled without a sync of its own
  };

  // Starts syncing the batch being filled, after settling the one before.
  void send();
  // Waits for the batch being synced and runs its actions.
  void settle_sent();

  Report& report_;
  Batch filling_;
  Batch sent_;
  std::future<std::string> sync_;  // the failure of sent_'s sync, or nothing
};

}  // namespace mirt
