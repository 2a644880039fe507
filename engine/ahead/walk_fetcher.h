#pragma once
// Fetches for one directory what a walk will ask about it: its listing and,
// for the update walk, each entry's lookup or same-file test in the
// destination; nothing for an entry named as a volume's own folder, which
// the walk judges first. Each worker asks through file services of its own,
// so no state of the services is shared between threads. A fetch makes no
// call the walk would not have made itself, and the walk then makes none of
// those: the calls a run makes stay the same in number.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ahead/prefetch_queue.h"
#include "platform/file_system.h"

namespace mirt {

enum class WalkKind { update, prune };

class WalkFetcher : public Fetcher {
 public:
  using MakeFileSystem = std::function<std::unique_ptr<FileSystem>()>;
  WalkFetcher(const MakeFileSystem& make, int workers);

  // Before a walk's queue starts; a fetch left of the last walk may still
  // read it, and its batch is then dropped.
  void set_walk(WalkKind walk) { walk_ = walk; }
  WalkKind walk() const { return walk_; }
  void fetch(const WalkedPair& directory, int worker, Batch* batch) override;
  // The same, asking `fs`: the walk's own services, on the walk's thread.
  void fetch_with(FileSystem& fs, const WalkedPair& directory, Batch* batch);

 private:
  void answer_update(FileSystem& fs, const WalkedPair& directory, Batch* batch);
  void answer_prune(FileSystem& fs, const WalkedPair& directory, Batch* batch);

  const MakeFileSystem make_;
  std::vector<std::unique_ptr<FileSystem>> services_;  // one per worker, each touched by its worker alone
  std::atomic<WalkKind> walk_{WalkKind::update};
};

}  // namespace mirt
