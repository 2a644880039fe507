#include "platform/linux/durable_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/linux/system_error.h"
#include "report.h"

namespace mirt {

namespace {

// A sync writes what the batch wrote and commits the journal once; about a
// thousand small copies share that cost (more wait longer for their sync
// than the next batch takes to write). The open directories two batches
// hold stay well within the usual limit of descriptors, and the space their
// temporaries take beside the copies they replace stays modest.
constexpr std::size_t kMaxCopies = 1024;
constexpr std::size_t kMaxDirectories = 256;
constexpr off_t kMaxBytes = off_t{256} << 20;
// A syncfs writes out all the file system holds dirty, other programs'
// writes too: a copy or two settled before more could gather (by a removal,
// a directory copy, the end of the walk) cost less synced one by one.
constexpr std::size_t kFewCopies = 4;

}  // namespace

void DurableBatch::add_copy(int dir, const std::string& dir_path, off_t bytes, bool may_sync_alone, Settle settle) {
  Batch& b = filling_;
  if (dir != b.last_dir) {
    // Asked once a batch: a directory is left and taken up again around
    // the copies of each directory below it.
    if (b.dirs_told.insert(dir).second) {
      // A directory whose file system cannot be told is synced on its own.
      struct stat st;
      const bool told = fstat(dir, &st) == 0;
      const bool known =
          told && std::any_of(b.devices.begin(), b.devices.end(), [&](const Device& d) { return d.id == st.st_dev; });
      if (!known) b.devices.push_back(Device{told ? st.st_dev : dev_t(-1), dir, dir_path});
    }
    ++b.directories;
    b.last_dir = dir;
  }
  b.actions.push_back(std::move(settle));
  ++b.copies;
  b.bytes += bytes;
  b.all_may_sync_alone = b.all_may_sync_alone && may_sync_alone;
  if (b.copies >= kMaxCopies || b.directories >= kMaxDirectories || b.bytes >= kMaxBytes) send();
}

void DurableBatch::add(std::function<void()> action) {
  if (filling_.actions.empty() && sent_.actions.empty()) return action();
  filling_.actions.push_back([action = std::move(action)](Synced) { action(); });
}

void DurableBatch::send() {
  settle_sent();
  sent_ = std::move(filling_);
  filling_ = Batch{};
  if (sent_.copies < kFewCopies && sent_.all_may_sync_alone) {
    sent_.left_to_copies = true;
    return;
  }
  // The directories stay open: the batch's actions hold them.
  sync_ = std::async(std::launch::async, [devices = sent_.devices]() -> std::string {
    for (const Device& device : devices)
      if (syncfs(device.dir) != 0) return system_error("syncfs", device.path, errno);
    return {};
  });
}

void DurableBatch::settle_sent() {
  if (!sync_.valid() && !sent_.left_to_copies) return;
  const std::string failure = sync_.valid() ? sync_.get() : std::string();
  if (!failure.empty()) report_.failure(failure + " (the copies waiting for it were not put in place)");
  // Taken first: an action may add to the next batch.
  Batch settled = std::move(sent_);
  sent_ = Batch{};
  const Synced synced = !failure.empty()         ? Synced::failed
                        : settled.left_to_copies ? Synced::left_to_copy
                                                 : Synced::with_batch;
  for (Settle& action : settled.actions) action(synced);
}

void DurableBatch::flush() {
  if (!filling_.actions.empty()) send();
  settle_sent();
}

}  // namespace mirt
