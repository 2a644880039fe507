#include "ahead/prefetch_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mirt {
namespace {

// A tree of directories named by their paths, every directory with `fanout`
// subdirectories down to `depth`. What it hands out is what a depth-first
// walk needs: the children to enter, each entry named after its path.
class TreeFetcher : public Fetcher {
 public:
  TreeFetcher(int fanout, int depth) : fanout_(fanout), depth_(depth) {}

  void fetch(const WalkedPair& directory, int worker, Batch* batch) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      fetched_.push_back(directory.listed);
      workers_seen_.insert(worker);
      // Never two fetches at once on one worker index.
      EXPECT_TRUE(busy_workers_.insert(worker).second);
    }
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

// A clock that moves only when a fetch says how long it took.
class TestClock : public FetchClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(elapsed_.load()));
  }
  void advance(std::chrono::microseconds by) { elapsed_ += std::chrono::nanoseconds(by).count(); }

 private:
  std::atomic<std::int64_t> elapsed_{0};
};

// The tree's fetches, each taking `took` on the test's clock. The one after
// the root's holds its worker until a second worker fetches, or for `hold`
// at most: a walk that comes to the held directory finds every worker busy,
// as a walk over a slow device does.
class TimedFetcher : public TreeFetcher {
 public:
  TimedFetcher(int fanout, int depth, TestClock& clock, std::chrono::microseconds took, std::chrono::milliseconds hold)
      : TreeFetcher(fanout, depth), clock_(clock), took_(took), hold_(hold) {}

  void fetch(const WalkedPair& directory, int worker, Batch* batch) override {
    {
      std::unique_lock<std::mutex> guard(hold_lock_);
      if (worker != 0) second_worker_ = true;
      if (fetches_++ == 1 && !second_worker_) {
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(guard, hold_, [&] { return second_worker_; });
      }
      changed_.notify_all();
    }
    clock_.advance(took_);
    TreeFetcher::fetch(directory, worker, batch);
  }

  // Waits (bounded) until a fetch holds its worker.
  bool wait_until_held() {
    std::unique_lock<std::mutex> guard(hold_lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return held_; });
  }

 private:
  TestClock& clock_;
  const std::chrono::microseconds took_;
  const std::chrono::milliseconds hold_;
  std::mutex hold_lock_;
  std::condition_variable changed_;
  int fetches_ = 0;
  bool held_ = false;
  bool second_worker_ = false;
};

struct GrowthCase {
  const char* name;
  std::chrono::microseconds fetch_took;  // for 8 entries
  // How long the first fetch after the root holds the only worker: a queue
  // that grows ends the hold at once; one that may not grow has as long to
  // show that it does not.
  std::chrono::milliseconds hold;
  bool grows;
  friend void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }
};

class GrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthTest, WorkersAreAddedOnlyWhenFetchesWaitOnTheirDevice) {
  TestClock clock;
  TimedFetcher fetcher(8, 2, clock, GetParam().fetch_took, GetParam().hold);  // 73 directories of 8 entries
  PrefetchLimits limits;
  limits.first_workers = 1;
  limits.max_workers = 8;
  limits.slow_entry = std::chrono::microseconds(100);
  PrefetchQueue queue(fetcher, limits, clock);
  queue.start({"/t", "/o"});
  // The walk starts once the only worker is busy with the directory it
  // needs after the root.
  ASSERT_TRUE(fetcher.wait_until_held());
  std::vector<std::string> entered;
  walk(queue, "/t", &entered);
  EXPECT_EQ(entered.size(), 73u);
  // Every fetch ran on a worker the queue started, and an added worker
  // fetched; one added as the walk ends may find nothing left to fetch.
  const std::set<int> seen = fetcher.workers_seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(*seen.rbegin(), queue.workers());
  if (GetParam().grows) {
    EXPECT_GT(queue.workers(), 1);
    EXPECT_GE(seen.size(), 2u);
  } else {
    EXPECT_EQ(queue.workers(), 1);
    EXPECT_EQ(seen, std::set<int>{0});
  }
  EXPECT_LE(queue.workers(), 8);
}

INSTANTIATE_TEST_SUITE_P(Answers, GrowthTest,
                         // The test's clock alone times the fetches: no
                         // preemption can move one across the threshold.
                         testing::Values(GrowthCase{"from_memory", std::chrono::microseconds(0),
                                                    std::chrono::milliseconds(200), false},
                                         // 5 ms for 8 entries: far beyond a cached stat.
                                         GrowthCase{"from_a_slow_device", std::chrono::microseconds(5000),
                                                    std::chrono::milliseconds(30000), true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mirt
