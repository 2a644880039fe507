#pragma once
// Runs the copier's jobs on a few worker threads while the caller goes on
// walking, and hands each job's result back on the caller's thread in the
// order the jobs were given, so what a run writes comes out in walk order
// whichever thread did the work. At most `window` jobs are given and not yet
// handed back, so memory stays bounded however large the tree. With no
// workers every job runs at once on the caller's thread, and so does every
// later() action given before the first job.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirt {

class OrderedJobs {
 public:
  // What a job leaves to be done on the caller's thread, in order.
  using HandBack = std::function<void()>;
  using Job = std::function<HandBack()>;

  OrderedJobs(int workers, std::size_t window);
  ~OrderedJobs();  // after finish(): nothing is left to hand back
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Gives a job to the workers. Hands back what is ready first, and waits
  // while the window is full.
  void run(Job job);
  // Runs `action` on the caller's thread once everything given before it has
  // been handed back.
  void later(HandBack action);
  // Waits for every job given and hands back all that is left.
  void finish();
  // True while a job given is being run or waits for a worker.
  bool working() const { return unfinished_ > 0; }

 private:
  struct Item {
    Job job;
    HandBack back;
    bool taken = false;
    bool done = false;
  };

  void work();
  // Hands back the done items at the front; waits for the front one while
  // more than `keep` items are held.
  void hand_back(std::size_t keep);
  // Whether the first wanted_done_ items are done; under the lock.
  bool front_done() const;

  const int workers_;
  const std::size_t window_;
  std::mutex lock_;
  std::condition_variable work_to_do_;
  std::condition_variable item_done_;
  std::deque<Item> items_;         // given and not yet handed back, in order
  std::size_t first_untaken_ = 0;  // index into items_
  std::atomic<std::size_t> unfinished_{0};
  std::size_t wanted_done_ = 0;    // while the caller waits: the items at the front it waits for
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mirt
