// Real faults on real file systems, repeated: runs killed at random moments,
// a source that loses entries while it is walked, a destination that fills
// up, and many rounds of random changes, each judged by an independent
// account of both trees.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/mirror_fixture.h"

extern char** environ;

namespace mirt::test {
namespace {

// A tree of a few thousand small and middling files.
void grow_tree(const fs::path& root, std::mt19937& random, int files) {
  for (int i = 0; i < files; ++i) {
    const fs::path dir = root / ("d" + std::to_string(i % 37)) / ("e" + std::to_string(i % 5));
    write_file(dir / ("f" + std::to_string(i)), std::string(random() % 70000, static_cast<char>('a' + i % 26)));
  }
}

void no_temporaries(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find(".mirt-"), std::string::npos) << entry.path();
}

TEST_F(MirrorTest, RunsKilledAtRandomMomentsThenOneCompleteRunMirrors) {
  std::mt19937 random(7);
  grow_tree(src, random, 3000);
  grow_tree(bak, random, 1500);  // older, different contents and some stale entries
  write_file(bak / "stale" / "x", "x");
  const std::string program = engine_program();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(src.c_str()),
                          const_cast<char*>(bak.c_str()), const_cast<char*>("restore"), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int round = 0; round < 25; ++round) {
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
    usleep(static_cast<useconds_t>(random() % 40000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Whatever a killed run left, no file in the backup is torn.
    for (const auto& entry : fs::recursive_directory_iterator(bak)) {
      // Never followed: a killed run may leave the medium's probe link, which points at itself.
      if (entry.path().filename().string().rfind(".mirt-", 0) == 0 || !fs::is_regular_file(entry.symlink_status()))
        continue;
      const std::string text = read_file(entry.path());
      ASSERT_TRUE(text.empty() || text.find_first_not_of(text[0]) == std::string::npos) << entry.path();
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  const ProcessResult complete = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(complete.status, 0) << complete.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  no_temporaries(bak);
}

TEST_F(MirrorTest, ASourceLosingEntriesWhileWalkedKeepsEveryBackupOfWhatRemains) {
  std::mt19937 random(11);
  grow_tree(src, random, 3000);
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  for (const auto& entry : fs::recursive_directory_iterator(src))
    if (entry.is_regular_file() && random() % 3 == 0) write_file(entry.path(), "changed");

  std::atomic<bool> done = false;
  std::thread vandal([&] {
    std::mt19937 pick(13);
    for (int i = 0; !done && i < 3000; ++i) {
      std::error_code ignored;
      fs::remove_all(src / ("d" + std::to_string(pick() % 37)) / ("e" + std::to_string(pick() % 5)) /
                         ("f" + std::to_string(pick() % 3000)),
                     ignored);
    }
  });
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  done = true;
  vandal.join();
  EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << result.err;
  for (const auto& entry : fs::recursive_directory_iterator(src))
    EXPECT_TRUE(fs::exists(bak / fs::relative(entry.path(), src))) << entry.path() << " lost its backup";
  EXPECT_EQ(mirt({arg(src), arg(bak), "restore"}).status, 0);
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

class FullDiskTest : public MirrorTest {
 protected:
  void SetUp() override {
    if (mount("tmpfs", bak.c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(bak.c_str(), MNT_DETACH);
  }
  bool mounted = false;
};

TEST_F(FullDiskTest, ADestinationThatFillsUpHoldsOnlyWholeFiles) {
  for (int i = 0; i < 8; ++i) write_file(src / ("f" + std::to_string(i)), std::string(300 * 1024, static_cast<char>('a' + i)));
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("): no room on the backup's medium: needs 300.0 KiB, "), std::string::npos) << result.err;
  int whole = 0;
  for (const auto& entry : fs::directory_iterator(bak)) {
    EXPECT_EQ(read_file(entry.path()), read_file(src / entry.path().filename())) << entry.path();
    ++whole;
  }
  // Tried again one at a time, as many as fit: three of 300 KiB in 1 MiB.
  EXPECT_EQ(whole, 3) << result.err;
  no_temporaries(bak);
}

// The kinds of change a source and a neglected backup go through.
void change_at_random(const fs::path& root, std::mt19937& random, int round) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path());
  const fs::path name = root / ("r" + std::to_string(random() % 6)) / ("n" + std::to_string(random() % 9));
  const fs::path some = entries.empty() ? name : entries[random() % entries.size()];
  std::error_code ignored;
  switch (random() % 7) {
    case 0: write_file(name, std::string(random() % 5000, 'a')); break;
    case 1: fs::remove_all(some, ignored); break;
    case 2:
      if (fs::is_regular_file(fs::symlink_status(some))) write_file(some, "rewritten " + std::to_string(round));
      break;
    case 3:
      if (fs::is_regular_file(fs::symlink_status(some)))
        fs::last_write_time(some, fs::file_time_type::clock::now() - std::chrono::hours(random() % 1000), ignored);
      break;
    case 4:  // a file becomes a directory
      if (fs::is_regular_file(fs::symlink_status(some))) {
        fs::remove(some);
        write_file(some / "was_a_file", "d");
      }
      break;
    case 5:  // and a directory a file
      if (fs::is_directory(fs::symlink_status(some)) && some != root) {
        fs::remove_all(some);
        write_file(some, "was a directory");
      }
      break;
    case 6:
      fs::create_directories(name.parent_path());
      fs::create_symlink("target-" + std::to_string(round), name, ignored);
      break;
  }
}

TEST_F(MirrorTest, RoundsOfRandomChangesAreAlwaysMirrored) {
  std::mt19937 random(5);
  grow_tree(src, random, 200);
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < 4; ++i) change_at_random(src, random, round);
    change_at_random(bak, random, round);
    // One run converges, kind changes under the same name included.
    const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
    ASSERT_EQ(result.status, 0) << "round " << round << ": " << result.err;
    ASSERT_EQ(snapshot(src), snapshot(bak)) << "round " << round;
  }
}

}  // namespace
}  // namespace mirt::test
