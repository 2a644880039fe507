#include "ahead/look_ahead_file_system.h"

#include <utility>

#include "path/path.h"
#include "platform/thread_waits.h"
#include "workers.h"

namespace mirt {

template <typename Call>
auto LookAheadFileSystem::ask(Call call, std::size_t entries) {
  if (!measuring()) return call();
  if (!own_work_under_way()) return timed(cost_, entries, call);
  // Held up by the copier's work, if at all: neither timed nor its waits counted.
  cost_.pause();
  auto answer = call();
  cost_.resume();
  return answer;
}

// A listing replayed from its batch. While the walk reads it, it is the
// current one, and its latest entry the one the walk's questions are about.
class LookAheadFileSystem::ServedListing : public Listing {
 public:
  ServedListing(LookAheadFileSystem& owner, std::unique_ptr<Batch> batch)
      : owner_(owner), outer_(owner.current_), batch_(std::move(batch)) {
    owner_.current_ = this;
  }
  ~ServedListing() override { owner_.current_ = outer_; }

  Found next(DirEntry* entry, std::string* err) override {
    if (next_ == batch_->entries.size()) {
      at_ = nullptr;
      if (batch_->end == Found::failed) *err = batch_->end_error;
      return batch_->end;
    }
    at_ = &batch_->entries[next_++];
    if (at_->found != Found::entry) {
      *err = at_->text;
      return at_->found;
    }
    entry->name = at_->text.c_str();
    entry->is_directory = at_->is_directory;
    entry->is_link = at_->is_link;
    return Found::entry;
  }

  // The entry the walk is at, when both paths name it.
  FetchedEntry* at(const char* listed_path, const char* other_path) {
    if (!at_ || at_->found != Found::entry) return nullptr;
    const WalkedPair& dir = batch_->directory;
    if (listed_path && !is_joined(listed_path, dir.listed, at_->text)) return nullptr;
    if (!is_joined(other_path, dir.other, at_->text)) return nullptr;
    return at_;
  }

 private:
  LookAheadFileSystem& owner_;
  ServedListing* const outer_;
  std::unique_ptr<Batch> batch_;
  std::size_t next_ = 0;
  FetchedEntry* at_ = nullptr;
};

// A held source directory whose listing the look-ahead may have fetched
// already. Its lookups, and whether it still stands in place, it answers
// itself.
class LookAheadFileSystem::WatchedDirectory : public HeldDirectory {
 public:
  WatchedDirectory(LookAheadFileSystem& owner, std::unique_ptr<HeldDirectory> own, std::string path)
      : owner_(owner), own_(std::move(own)), path_(std::move(path)) {}

  std::unique_ptr<Listing> list(std::string* err) override {
    std::unique_ptr<Listing> listing;
    if (owner_.serve(WalkKind::update, path_, &listing, err)) return listing;
    return owner_.ask([&] { return own_->list(err); }, 0);
  }

  EntryKind lookup(const char* name, std::string* err) override {
    return owner_.ask([&] { return own_->lookup(name, err); });
  }

  std::unique_ptr<HeldDirectory> hold(const char* name, std::string* err) override {
    std::unique_ptr<HeldDirectory> child = own_->hold(name, err);
    if (!child) return nullptr;
    return std::make_unique<WatchedDirectory>(owner_, std::move(child), join_path(path_, name));
  }

  bool in_place(std::string* err) override { return own_->in_place(err); }

  std::optional<std::int64_t> change_time() override { return own_->change_time(); }

  std::string spelled_otherwise(const char* name) override { return own_->spelled_otherwise(name); }

  MediumLimits medium_limits() override { return own_->medium_limits(); }

 private:
  LookAheadFileSystem& owner_;
  std::unique_ptr<HeldDirectory> own_;
  const std::string path_;  // as the walk names it
};

LookAheadFileSystem::LookAheadFileSystem(FileSystem& own, const WalkFetcher::MakeFileSystem& make,
                                         PrefetchLimits limits, Start start)
    : own_(own),
      fetcher_(make, limits.max_workers),
      queue_(fetcher_, limits),
      enabled_(limits.max_workers > 0),
      start_(start),
      cost_(limits.slow_entry, waits_of_this_thread) {}

LookAheadFileSystem::~LookAheadFileSystem() = default;

void LookAheadFileSystem::expect(WalkKind walk, const char* listed, const char* other) {
  queue_.finish();
  walking_ = enabled_;
  fetcher_.set_walk(walk);
  roots_ = {listed, other};
  first_.reset();
  started_ = walking_ && (start_ == Start::at_once || cost_.waits());
  if (started_) return queue_.start(roots_);
  if (!measuring()) return;
  auto first = std::make_unique<Batch>();
  first->directory = roots_;
  const auto began = std::chrono::steady_clock::now();
  fetcher_.fetch_with(own_, roots_, first.get());
  cost_.add(std::chrono::steady_clock::now() - began, first->entries.size());
  cost_.settle();
  started_ = cost_.waits();
  if (started_)
    queue_.start(roots_, std::move(first));
  else
    first_ = std::move(first);
}

bool LookAheadFileSystem::pair_at(const std::string& listed, WalkedPair* pair) const {
  // The walk builds every path it lists on its root.
  if (listed.compare(0, roots_.listed.size(), roots_.listed) != 0) return false;
  std::string rest = listed.substr(roots_.listed.size());
  if (!rest.empty() && rest.front() == kSeparator) rest.erase(0, 1);
  *pair = {listed, rest.empty() ? roots_.other : join_path(roots_.other, rest)};
  return true;
}

void LookAheadFileSystem::expect_update(const char* source, const char* destination) {
  expect(WalkKind::update, source, destination);
}

void LookAheadFileSystem::expect_prune(const char* destination, const char* source) {
  expect(WalkKind::prune, destination, source);
}

void LookAheadFileSystem::walks_done() {
  walking_ = false;
  queue_.finish();
}

void LookAheadFileSystem::own_work_began() {
  if (own_work_++ > 0) return;
  if (measuring()) cost_.pause();
  tell_queue();
}

void LookAheadFileSystem::own_work_ended() {
  if (--own_work_ > 0) return;
  if (measuring()) cost_.resume();
  tell_queue();
}

void LookAheadFileSystem::tell_queue() {
  const bool under_way = own_work_under_way();
  if (under_way == queue_told_) return;
  queue_.own_work(under_way);
  queue_told_ = under_way;
}

template <typename Change>
bool LookAheadFileSystem::change(Change make) {
  own_work_began();
  const bool made = make();
  own_work_ended();
  return made;
}

void LookAheadFileSystem::stop_when_quick() {
  if (!started_ || start_ != Start::when_calls_wait || !queue_.fetches_quick()) return;
  queue_.finish();
  started_ = false;
  cost_.reset();
}

bool LookAheadFileSystem::serve(WalkKind lists, const std::string& dir, std::unique_ptr<Listing>* listing,
                                std::string* err) {
  if (!walking_ || fetcher_.walk() != lists) return false;
  tell_queue();
  stop_when_quick();
  std::unique_ptr<Batch> batch;
  if (first_ && first_->directory.listed == dir)
    batch = std::move(first_);
  else if (started_)
    batch = queue_.take(dir);
  WalkedPair pair;
  // From the directory the walk enters now, or anew from one the plan did
  // not foresee, once the walk's own calls were seen to wait.
  if (!batch && start_ == Start::when_calls_wait && cost_.waits() && pair_at(dir, &pair)) {
    queue_.start(pair);
    started_ = true;
    batch = queue_.take(dir);
  }
  if (!batch) return false;
  if (batch->opened)
    *listing = std::make_unique<ServedListing>(*this, std::move(batch));
  else
    *err = batch->open_error;
  return true;
}

std::unique_ptr<HeldDirectory> LookAheadFileSystem::hold(const char* dir, std::string* err) {
  std::unique_ptr<HeldDirectory> own = own_.hold(dir, err);
  if (!own) return nullptr;
  return std::make_unique<WatchedDirectory>(*this, std::move(own), dir);
}

std::unique_ptr<Listing> LookAheadFileSystem::open_listing(const char* dir, std::string* err) {
  std::unique_ptr<Listing> listing;
  if (serve(WalkKind::prune, dir, &listing, err)) return listing;
  return ask([&] { return own_.open_listing(dir, err); }, 0);
}

FetchedEntry* LookAheadFileSystem::answer(FetchedEntry::Asked asked, const char* listed_path, const char* other_path) {
  FetchedEntry* entry = current_ ? current_->at(listed_path, other_path) : nullptr;
  if (!entry || entry->asked != asked) return nullptr;
  entry->asked = FetchedEntry::Asked::nothing;
  return entry;
}

// Only answers the walk acts on without removing anything are served: a
// directory it walks into, or nothing where it copies. On a file or a link
// the walk would remove what stands there, and on a failure it reports the
// reason; both are asked afresh.
EntryKind LookAheadFileSystem::lookup(const char* path, std::string* err) {
  const FetchedEntry* entry = answer(FetchedEntry::Asked::lookup, nullptr, path);
  if (entry && (entry->kind == EntryKind::directory || entry->kind == EntryKind::missing)) return entry->kind;
  return ask([&] { return own_.lookup(path, err); });
}

bool LookAheadFileSystem::same_file(const char* source, const char* destination) {
  const FetchedEntry* entry = answer(FetchedEntry::Asked::same_file, source, destination);
  if (entry) return entry->same;
  return ask([&] { return own_.same_file(source, destination); });
}

// The workers' services share what the destination answered.
void LookAheadFileSystem::learn_destination() { own_.learn_destination(); }

bool LookAheadFileSystem::make_directory(const char* path, std::string* err) {
  return change([&] { return own_.make_directory(path, err); });
}

// On Windows a directory a worker holds open cannot be removed: the workers
// leave it first. The walk may be removing a directory the look-ahead
// foresaw it would enter.
bool LookAheadFileSystem::remove_tree(const char* path, std::uint64_t* removed, std::string* err) {
  queue_.release(path);
  return change([&] { return own_.remove_tree(path, removed, err); });
}

bool LookAheadFileSystem::delete_file(const char* path, std::string* err) {
  queue_.release(path);
  return change([&] { return own_.delete_file(path, err); });
}

bool LookAheadFileSystem::rename_entry(const char* path, const char* new_path, std::string* err) {
  queue_.release(path);
  return change([&] { return own_.rename_entry(path, new_path, err); });
}

std::unique_ptr<LookAheadFileSystem> make_look_ahead(FileSystem& own, const WalkFetcher::MakeFileSystem& make,
                                                     bool planning) {
  PrefetchLimits limits;
  LookAheadFileSystem::Start start = LookAheadFileSystem::Start::when_calls_wait;
  if (planning) {
    limits.first_workers = limits.max_workers = 0;
  } else if (const std::optional<int> fixed = fixed_workers()) {
    limits.first_workers = limits.max_workers = *fixed;
    start = LookAheadFileSystem::Start::at_once;
  }
  return std::make_unique<LookAheadFileSystem>(own, make, limits, start);
}

}  // namespace mirt
