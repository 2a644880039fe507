#include "ahead/walk_fetcher.h"

#include <algorithm>
#include <utility>

#include "walk/path_buffer.h"
#include "walk/walk_questions.h"

namespace mirt {

namespace {

void read_listing(FileSystem& fs, const std::string& dir, Batch* batch) {
  std::unique_ptr<Listing> listing = fs.open_listing(dir.c_str(), &batch->open_error);
  if (!listing) return;
  batch->opened = true;
  DirEntry entry{};
  std::string err;
  Listing::Found found;
  while ((found = listing->next(&entry, &err)) != Listing::Found::end && found != Listing::Found::failed) {
    FetchedEntry fetched;
    fetched.found = found;
    const bool named = found == Listing::Found::entry;
    fetched.text = named ? std::string(entry.name) : err;
    fetched.is_directory = named && entry.is_directory;
    fetched.is_link = named && entry.is_link;
    batch->entries.push_back(std::move(fetched));
  }
  batch->end = found;
  if (found == Listing::Found::failed) batch->end_error = err;
}

// The entries a walk acts on, with both paths as the walk builds them.
template <typename Answer>
void for_each_walked(const WalkedPair& directory, Batch* batch, Answer answer) {
  PathBuffer listed, other;
  if (!listed.assign(directory.listed) || !other.assign(directory.other)) return;
  for (FetchedEntry& entry : batch->entries) {
    if (entry.found != Listing::Found::entry) continue;
    if (step_into(entry.text, listed, other) != EntryStep::walked) continue;
    answer(entry, listed, other);
    listed.cut(directory.listed.size());
    other.cut(directory.other.size());
  }
}

}  // namespace

WalkFetcher::WalkFetcher(const MakeFileSystem& make, int workers)
    : make_(make), services_(static_cast<std::size_t>(std::max(workers, 0))) {}

// Each worker makes its services as it first fetches, on its own thread: a
// run whose workers never start makes none.
void WalkFetcher::fetch(const WalkedPair& directory, int worker, Batch* batch) {
  std::unique_ptr<FileSystem>& services = services_[static_cast<std::size_t>(worker)];
  if (!services) services = make_();
  fetch_with(*services, directory, batch);
}

void WalkFetcher::fetch_with(FileSystem& fs, const WalkedPair& directory, Batch* batch) {
  const WalkKind walk = walk_;
  read_listing(fs, directory.listed, batch);
  if (walk == WalkKind::update)
    answer_update(fs, directory, batch);
  else
    answer_prune(fs, directory, batch);
}

void WalkFetcher::answer_update(FileSystem& fs, const WalkedPair& directory, Batch* batch) {
  for_each_walked(directory, batch, [&](FetchedEntry& entry, const PathBuffer& source, const PathBuffer& destination) {
    if (volume_folder_name(entry.text, fs.volume_naming())) return;
    const DirEntry listed{entry.text.c_str(), entry.is_directory, entry.is_link};
    if (update_question(listed) == UpdateQuestion::destination_kind) {
      entry.asked = FetchedEntry::Asked::lookup;
      std::string unused;  // a failed answer is never served: the walk asks again for its reason
      entry.kind = fs.lookup(destination.c_str(), &unused);
      // The update walk goes into a source directory where the destination
      // already has a directory of its name.
      if (entry.kind == EntryKind::directory)
        batch->enter.push_back({std::string(source.view()), std::string(destination.view())});
    } else {
      entry.asked = FetchedEntry::Asked::same_file;
      entry.same = fs.same_file(source.c_str(), destination.c_str());
    }
  });
}

// The prune walk asks the held source directory itself, just before it
// decides: its answers are never fetched ahead, so no removal can rest on
// one read earlier. What is fetched is the destination's listing, and the
// walk is foreseen to enter every directory it holds, as a run with nothing
// to remove does; one it removes instead is passed by, its subtree with it.
// One named as a volume's own folder is not foreseen: the walk may leave it
// alone.
void WalkFetcher::answer_prune(FileSystem& fs, const WalkedPair& directory, Batch* batch) {
  for_each_walked(directory, batch, [&](FetchedEntry& entry, const PathBuffer& destination, const PathBuffer& source) {
    if (entry.is_directory && !volume_folder_name(entry.text, fs.volume_naming()))
      batch->enter.push_back({std::string(destination.view()), std::string(source.view())});
  });
}

}  // namespace mirt
