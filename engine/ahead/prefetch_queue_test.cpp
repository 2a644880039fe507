#include "ahead/prefetch_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mirt {
namespace {

// A tree of directories named by their paths, every directory with `fanout`
// subdirectories down to `depth`, and a fetch that can be told to take its
// time. What it hands out is what a depth-first walk needs: the children to
// enter, each entry named after its path.
class TreeFetcher : public Fetcher {
 public:
  TreeFetcher(int fanout, int depth, std::chrono::microseconds wait = {}) : fanout_(fanout), depth_(depth), wait_(wait) {}

  void fetch(const WalkedPair& directory, int worker, Batch* batch) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      fetched_.push_back(directory.listed);
      workers_seen_.insert(worker);
      // Never two fetches at once on one worker index.
      EXPECT_TRUE(busy_workers_.insert(worker).second);
    }
    if (wait_.count() > 0) std::this_thread::sleep_for(wait_);
    batch->opened = true;
    // "/t" is the root, at depth 0.
    const int depth = static_cast<int>(std::count(directory.listed.begin(), directory.listed.end(), '/')) - 1;
    for (int i = 0; i < fanout_ && depth < depth_; ++i) {
      const std::string name = "d" + std::to_string(i);
      FetchedEntry entry;
      entry.text = name;
      entry.is_directory = true;
      batch->entries.push_back(entry);
      batch->enter.push_back({directory.listed + "/" + name, directory.other + "/" + name});
    }
    std::lock_guard<std::mutex> guard(lock_);
    busy_workers_.erase(worker);
    ++done_;
    done_changed_.notify_all();
  }

  std::vector<std::string> fetched() {
    std::lock_guard<std::mutex> guard(lock_);
    return fetched_;
  }
  std::set<int> workers_seen() {
    std::lock_guard<std::mutex> guard(lock_);
    return workers_seen_;
  }
  // Waits (bounded, so a fault shows as a failure and not a hang) until
  // `count` fetches are done.
  bool wait_for(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    return done_changed_.wait_for(guard, std::chrono::seconds(30), [&] { return done_ >= count; });
  }

 private:
  const int fanout_;
  const int depth_;
  const std::chrono::microseconds wait_;
  std::mutex lock_;
  std::condition_variable done_changed_;
  std::size_t done_ = 0;
  std::vector<std::string> fetched_;
  std::set<int> workers_seen_;
  std::set<int> busy_workers_;
};

// Takes every batch as a depth-first walk would and names the directories
// in the order they were entered.
void walk(PrefetchQueue& queue, const std::string& listed, std::vector<std::string>* entered) {
  std::unique_ptr<Batch> batch = queue.take(listed);
  ASSERT_TRUE(batch) << listed;
  entered->push_back(listed);
  for (const WalkedPair& child : batch->enter) walk(queue, child.listed, entered);
}

std::vector<std::string> depth_first(const std::string& root, int fanout, int depth) {
  std::vector<std::string> order;
  std::function<void(const std::string&, int)> visit = [&](const std::string& dir, int level) {
    order.push_back(dir);
    for (int i = 0; i < fanout && level < depth; ++i) visit(dir + "/d" + std::to_string(i), level + 1);
  };
  visit(root, 0);
  return order;
}

PrefetchLimits fixed(int workers, std::size_t window) {
  PrefetchLimits limits;
  limits.first_workers = limits.max_workers = workers;
  limits.window = window;
  return limits;
}

struct OrderCase {
  const char* name;
  int workers;
  std::size_t window;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class OrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, EveryDirectoryIsServedOnceInWalkOrder) {
  TreeFetcher fetcher(4, 4);  // 341 directories
  PrefetchQueue queue(fetcher, fixed(GetParam().workers, GetParam().window));
  queue.start({"/t", "/o"});
  std::vector<std::string> entered;
  walk(queue, "/t", &entered);
  EXPECT_EQ(entered, depth_first("/t", 4, 4));
  // Nothing fetched twice, nothing fetched that the walk did not enter.
  std::vector<std::string> fetched = fetcher.fetched();
  std::sort(fetched.begin(), fetched.end());
  std::vector<std::string> expected = entered;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fetched, expected);
}

INSTANTIATE_TEST_SUITE_P(Workers, OrderTest,
                         testing::Values(OrderCase{"one_worker", 1, 64}, OrderCase{"eight_workers", 8, 64},
                                         OrderCase{"window_of_one", 4, 1}, OrderCase{"window_of_three", 8, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PrefetchQueueTest, FetchesNoFurtherAheadThanTheWindow) {
  TreeFetcher fetcher(10, 3);  // 1,111 directories
  PrefetchQueue queue(fetcher, fixed(4, 16));
  queue.start({"/t", "/o"});
  ASSERT_TRUE(fetcher.wait_for(16));
  // The walk has taken nothing: whatever the workers do meanwhile, they stay
  // within the window.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fetcher.fetched().size(), 16u);
  EXPECT_EQ(queue.ready(), 16u);
}

TEST(PrefetchQueueTest, OneWorkerFetchesInWalkOrderAndEachTakenBatchLetsOneMoreIn) {
  TreeFetcher fetcher(10, 3);
  PrefetchQueue queue(fetcher, fixed(1, 16));
  queue.start({"/t", "/o"});
  ASSERT_TRUE(fetcher.wait_for(16));
  const std::vector<std::string> order = depth_first("/t", 10, 3);
  ASSERT_TRUE(queue.take("/t"));
  ASSERT_TRUE(fetcher.wait_for(17));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fetcher.fetched(), std::vector<std::string>(order.begin(), order.begin() + 17));
}

TEST(PrefetchQueueTest, ADirectoryThePlanDidNotForeseeIsNotServed) {
  TreeFetcher fetcher(3, 2);
  PrefetchQueue queue(fetcher, fixed(2, 8));
  queue.start({"/t", "/o"});
  ASSERT_TRUE(queue.take("/t"));
  EXPECT_FALSE(queue.take("/t/elsewhere"));
  // The plan goes on after the walk's detour.
  EXPECT_TRUE(queue.take("/t/d0"));
}

TEST(PrefetchQueueTest, WhatTheWalkPassedByIsDroppedAndNeverServedLater) {
  TreeFetcher fetcher(3, 3);
  PrefetchQueue queue(fetcher, fixed(3, 64));
  queue.start({"/t", "/o"});
  ASSERT_TRUE(queue.take("/t"));
  // The walk decided not to enter d0 (its answer changed): it goes to d1.
  std::unique_ptr<Batch> d1 = queue.take("/t/d1");
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1->enter.front().listed, "/t/d1/d0");
  EXPECT_FALSE(queue.take("/t/d0"));
  EXPECT_FALSE(queue.take("/t/d0/d2"));
  EXPECT_TRUE(queue.take("/t/d1/d0"));
}

TEST(PrefetchQueueTest, ANewWalkDropsWhatWasLeftOfTheLastOne) {
  TreeFetcher fetcher(3, 2);
  PrefetchQueue queue(fetcher, fixed(2, 8));
  queue.start({"/t", "/o"});
  ASSERT_TRUE(queue.take("/t"));
  queue.start({"/o", "/t"});
  EXPECT_FALSE(queue.take("/t/d0"));
  std::vector<std::string> entered;
  walk(queue, "/o", &entered);
  EXPECT_EQ(entered, depth_first("/o", 3, 2));
}

struct GrowthCase {
  const char* name;
  std::chrono::microseconds fetch_wait;
  std::chrono::microseconds slow_entry;
  bool grows;
  friend void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }
};

class GrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthTest, WorkersAreAddedOnlyWhenFetchesWaitOnTheirDevice) {
  TreeFetcher fetcher(8, 2, GetParam().fetch_wait);  // 73 directories of 8 entries
  PrefetchLimits limits;
  limits.first_workers = 1;
  limits.max_workers = 8;
  limits.slow_entry = GetParam().slow_entry;
  PrefetchQueue queue(fetcher, limits);
  queue.start({"/t", "/o"});
  std::vector<std::string> entered;
  walk(queue, "/t", &entered);
  EXPECT_EQ(entered.size(), 73u);
  if (GetParam().grows)
    EXPECT_GT(queue.workers(), 1);
  else
    EXPECT_EQ(queue.workers(), 1);
  EXPECT_LE(queue.workers(), 8);
  EXPECT_EQ(static_cast<int>(fetcher.workers_seen().size()), queue.workers());
}

INSTANTIATE_TEST_SUITE_P(Answers, GrowthTest,
                         // Each fetch lies far to one side of the threshold, so
                         // a busy machine's preemption cannot move it across.
                         testing::Values(GrowthCase{"from_memory", std::chrono::microseconds(0),
                                                    std::chrono::microseconds(20000), false},
                                         // 5 ms for 8 entries: far beyond a cached stat.
                                         GrowthCase{"from_a_slow_device", std::chrono::microseconds(5000),
                                                    std::chrono::microseconds(100), true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mirt
