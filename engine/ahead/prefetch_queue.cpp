/*
 * Fetches a depth-first walk's directories ahead of it on worker threads, keyed by position so
 * that map order is the order the walk enters them. Workers take entries from next_to_fetch, fetch
 * with the lock released, then plan the children each batch names; take hands the walk its batch,
 * dropping what it passed. The walk_ counter ties each fetch to its walk, so results outdated by
 * finish or a new start are discarded. All state sits under lock_, with work_to_do_ waking workers
 * and batch_ready_ waking take and release.
 */
#include "ahead/prefetch_queue.h"

#include <algorithm>

#include "path/path.h"
#include "platform/thread_waits.h"

namespace mirt {

namespace {

class SteadyFetchClock : public FetchClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  std::optional<std::uint64_t> thread_waits() const override { return waits_of_this_thread(); }
};

// The prefix must end at the end of path or at a separator, so top "a" matches "a" and "a",
// separator, "b", but not "ab"; a top that itself ends in a separator matches anything it
// prefixes.
bool at_or_below(const std::string& path, const std::string& top) {
  return path.compare(0, top.size(), top) == 0 &&
         (path.size() == top.size() || path[top.size()] == kSeparator || (!top.empty() && top.back() == kSeparator));
}

bool touches(const WalkedPair& pair, const std::string& top) {
  return at_or_below(pair.listed, top) || at_or_below(pair.other, top);
}

}  // namespace

const FetchClock& steady_fetch_clock() {
  static const SteadyFetchClock clock;
  return clock;
}

PrefetchQueue::PrefetchQueue(Fetcher& fetcher, PrefetchLimits limits, const FetchClock& clock)
    : fetcher_(fetcher),
      limits_(limits),
      clock_(clock),
      fetching_(static_cast<std::size_t>(std::max(limits.max_workers, 0))) {}

// Drops first, so no worker starts on the tree, then waits out fetches already under way; work
// clears its fetching_ slot and notifies batch_ready_ after each fetch.
void PrefetchQueue::release(const std::string& path) {
  std::unique_lock<std::mutex> guard(lock_);
  for (auto it = planned_.begin(); it != planned_.end();) {
    const auto next = std::next(it);
    if (touches(it->second.pair, path)) drop(it, next);
    it = next;
  }
  work_to_do_.notify_all();
  batch_ready_.wait(guard, [&] {
    return std::none_of(fetching_.begin(), fetching_.end(), [&](const WalkedPair& f) { return touches(f, path); });
  });
}

PrefetchQueue::~PrefetchQueue() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  work_to_do_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// A new walk_ makes fetches still running for an earlier walk discard their batches; running
// threads are kept and only the shortfall up to first_workers, capped at max_workers, is added.
void PrefetchQueue::start(const WalkedPair& root, std::unique_ptr<Batch> fetched) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++walk_;
    planned_.clear();
    positions_.clear();
    held_ = 0;
    quick_ = false;
    window_ = {};
    // The empty position sorts before every other, so the root comes first; a given batch counts
    // as held and plans its children at once.
    const auto planned = planned_.emplace(Position{}, Directory{}).first;
    planned->second.pair = root;
    positions_[root.listed] = Position{};
    if (fetched) {
      ++held_;
      plan_children(planned, std::move(fetched));
    }
    while (static_cast<int>(threads_.size()) < std::min(limits_.first_workers, limits_.max_workers)) add_worker();
  }
  work_to_do_.notify_all();
}

void PrefetchQueue::finish() {
  std::lock_guard<std::mutex> guard(lock_);
  ++walk_;
  planned_.clear();
  positions_.clear();
  held_ = 0;
}

void PrefetchQueue::own_work(bool under_way) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only transitions into own work are counted, so a fetch comparing the count before and after
  // sees a copy that began and ended during it.
  if (under_way && !own_work_) ++own_work_began_;
  own_work_ = under_way;
}

bool PrefetchQueue::fetches_quick() const {
  std::lock_guard<std::mutex> guard(lock_);
  return quick_;
}

int PrefetchQueue::workers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(threads_.size());
}

std::size_t PrefetchQueue::ready() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<std::size_t>(
      std::count_if(planned_.begin(), planned_.end(), [](const auto& d) { return d.second.state == State::ready; }));
}

std::unique_ptr<Batch> PrefetchQueue::take(const std::string& listed) {
  std::unique_lock<std::mutex> guard(lock_);
  const auto known = positions_.find(listed);
  if (known == positions_.end()) return nullptr;
  auto found = planned_.find(known->second);
  // The walk never comes back to what it passed by.
  drop(planned_.begin(), found);
  // With everything before it dropped, found is the map's first entry, which next_to_fetch serves
  // even with the window full.
  work_to_do_.notify_all();
  const std::uint64_t walk = walk_;
  while (found->second.state != State::ready) {
    // Added only while every worker is busy, fewer than max_workers run, and fetches average
    // slower per entry than slow_entry.
    if (busy_ == static_cast<int>(threads_.size()) && static_cast<int>(threads_.size()) < limits_.max_workers &&
        fetches_wait_on_device()) {
      add_worker();
    }
    batch_ready_.wait(guard);
    // After finish or a new start cleared the plan, found may be gone, so null is returned.
    if (walk != walk_ || stopping_) return nullptr;
  }
  std::unique_ptr<Batch> batch = std::move(found->second.batch);
  drop(found, std::next(found));
  work_to_do_.notify_all();
  return batch;
}

void PrefetchQueue::drop(std::map<Position, Directory>::iterator from, std::map<Position, Directory>::iterator to) {
  for (auto it = from; it != to; ++it) {
    positions_.erase(it->second.pair.listed);
    if (it->second.state != State::waiting) --held_;
  }
  planned_.erase(from, to);
}

// The earliest directory still to be fetched, while fewer than the window
// are held; beyond that only the one the walk needs next.
std::map<PrefetchQueue::Position, PrefetchQueue::Directory>::iterator PrefetchQueue::next_to_fetch() {
  if (planned_.empty()) return planned_.end();
  // A full window still serves the first entry, the one take waits for.
  if (held_ >= limits_.window)
    return planned_.begin()->second.state == State::waiting ? planned_.begin() : planned_.end();
  for (auto it = planned_.begin(); it != planned_.end(); ++it)
    if (it->second.state == State::waiting) return it;
  return planned_.end();
}

bool PrefetchQueue::fetches_wait_on_device() const {
  // Averaged over every timed fetch since construction, not reset by start: 40 entries in 600 µs
  // give 15 µs each, above the default 8 µs.
  if (fetched_entries_ == 0) return false;
  return fetch_time_ / fetched_entries_ > limits_.slow_entry;
}

void PrefetchQueue::time_fetch(std::chrono::steady_clock::duration took, std::size_t entries,
                               std::optional<std::uint64_t> waits) {
  fetch_time_ += took;
  fetched_entries_ += entries;
  window_.time += took;
  window_.entries += entries;
  if (waits) window_.waits += *waits;
  window_.waits_counted = window_.waits_counted && waits;
  if (window_.entries < limits_.judged_entries) return;
  // As for the walk's own calls, one wait may be a page fault.
  const bool waited = !window_.waits_counted || window_.waits >= 2;
  // Quick when the average is within slow_entry or the thread waited under twice: 512 entries in 2
  // ms, or in 10 ms with one wait, both count as quick.
  quick_ = window_.time / window_.entries <= limits_.slow_entry || !waited;
  window_ = {};
}

void PrefetchQueue::add_worker() {
  // Indexes run from zero and callers keep the count within max_workers, so each has a fetching_
  // slot.
  const int worker = static_cast<int>(threads_.size());
  threads_.emplace_back([this, worker] { work(worker); });
}

void PrefetchQueue::work(int worker) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    auto next = planned_.end();
    work_to_do_.wait(guard, [&] { return stopping_ || (next = next_to_fetch()) != planned_.end(); });
    if (stopping_) return;
    // Marked and counted before unlocking so no other worker takes it; position and pair are
    // copied since the entry may be dropped meanwhile.
    next->second.state = State::fetching;
    ++held_;
    const Position position = next->first;
    const WalkedPair pair = next->second.pair;
    const std::uint64_t walk = walk_;
    const bool alone = !own_work_;  // beside none of the engine's own work
    const std::uint64_t own_work_began = own_work_began_;
    ++busy_;
    fetching_[static_cast<std::size_t>(worker)] = pair;
    guard.unlock();

    auto batch = std::make_unique<Batch>();
    batch->directory = pair;
    const std::optional<std::uint64_t> waits_before = clock_.thread_waits();
    const auto began = clock_.now();
    fetcher_.fetch(pair, worker, batch.get());
    const auto took = clock_.now() - began;
    const std::optional<std::uint64_t> waits_after = clock_.thread_waits();
    std::optional<std::uint64_t> waits;
    if (waits_before && waits_after) waits = *waits_after - *waits_before;

    guard.lock();
    --busy_;
    fetching_[static_cast<std::size_t>(worker)] = {};
    batch_ready_.notify_all();
    // Timed only if no own work ran at either end or began between; an empty directory counts as
    // one entry.
    if (alone && !own_work_ && own_work_began == own_work_began_)
      time_fetch(took, std::max<std::size_t>(batch->entries.size(), 1), waits);
    // A batch whose walk ended or whose entry was dropped is discarded.
    const auto mine = walk == walk_ ? planned_.find(position) : planned_.end();
    if (mine == planned_.end()) continue;  // the walk passed it by meanwhile
    plan_children(mine, std::move(batch));
    batch_ready_.notify_all();
    work_to_do_.notify_all();
  }
}

// Children extend the parent's position by their index: parent {2,0} entering three gives {2,0,0},
// {2,0,1}, {2,0,2}, each waiting and not yet held.
void PrefetchQueue::plan_children(std::map<Position, Directory>::iterator directory, std::unique_ptr<Batch> batch) {
  Position child = directory->first;
  child.push_back(0);
  for (const WalkedPair& enter : batch->enter) {
    planned_[child].pair = enter;
    positions_[enter.listed] = child;
    ++child.back();
  }
  directory->second.batch = std::move(batch);
  directory->second.state = State::ready;
}

}  // namespace mirt
