#include "platform/linux/ordered_jobs.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace mirt {

OrderedJobs::OrderedJobs(int workers, std::size_t window) : workers_(workers), window_(window < 1 ? 1 : window) {}

OrderedJobs::~OrderedJobs() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  work_to_do_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OrderedJobs::run(Job job) {
  if (workers_ <= 0) return job()();
  // Started with the first job: a run that copies nothing stays on one
  // thread, and its memory allocator has nothing to share.
  while (static_cast<int>(threads_.size()) < workers_) threads_.emplace_back([this] { work(); });
  {
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(Item{std::move(job), nullptr});
    ++unfinished_;
  }
  work_to_do_.notify_one();
  hand_back(window_ - 1);
}

void OrderedJobs::later(HandBack action) {
  if (threads_.empty()) return action();
  {
    std::lock_guard<std::mutex> guard(lock_);
    Item item{nullptr, std::move(action)};
    item.taken = item.done = true;
    items_.push_back(std::move(item));
  }
  hand_back(window_ - 1);
}

void OrderedJobs::finish() {
  if (!threads_.empty()) hand_back(0);
}

void OrderedJobs::hand_back(std::size_t keep) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    while (!items_.empty() && items_.front().done) {
      HandBack back = std::move(items_.front().back);
      items_.pop_front();
      if (first_untaken_ > 0) --first_untaken_;
      guard.unlock();
      if (back) back();
      guard.lock();
    }
    if (items_.size() <= keep) return;
    // Woken once a stretch of jobs is done, not at each one: a wake costs
    // a system call on either side.
    wanted_done_ = std::max(items_.size() - keep, std::min(items_.size(), window_ / 4));
    item_done_.wait(guard, [&] { return front_done(); });
    wanted_done_ = 0;
  }
}

bool OrderedJobs::front_done() const {
  return std::all_of(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(wanted_done_),
                     [](const Item& item) { return item.done; });
}

void OrderedJobs::work() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // Items before first_untaken_ are all taken; later() items are born taken.
    while (first_untaken_ < items_.size() && items_[first_untaken_].taken) ++first_untaken_;
    if (stopping_) return;
    if (first_untaken_ == items_.size()) {
      work_to_do_.wait(guard);
      continue;
    }
    Item& item = items_[first_untaken_++];
    item.taken = true;
    Job job = std::move(item.job);
    guard.unlock();
    HandBack back = job();
    guard.lock();
    // The item stays in place until it is done: only done items are popped.
    item.back = std::move(back);
    item.done = true;
    --unfinished_;
    if (wanted_done_ > 0 && front_done()) item_done_.notify_one();
  }
}

}  // namespace mirt
