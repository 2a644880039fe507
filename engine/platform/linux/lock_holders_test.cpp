// Reading the holder of a lock from /proc/locks, as the kernel writes it,
// and from the real file while this process holds one.

#include "platform/linux/lock_holders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace mirt {
namespace {

constexpr char kListing[] =
    "1: POSIX  ADVISORY  WRITE 300 fe:00:77 0 EOF\n"
    "2: FLOCK  ADVISORY  WRITE 400 fe:01:77 0 EOF\n"
    "3: FLOCK  ADVISORY  READ 500 fe:00:770 0 EOF\n"
    "4: FLOCK  ADVISORY  READ 600 fe:00:77 0 EOF\n"
    "4: -> FLOCK  ADVISORY  WRITE 700 fe:00:77 0 EOF\n"
    "5: FLOCK  ADVISORY  WRITE 800 00:28:1 0 EOF\n";

struct HolderCase {
  const char* name;
  unsigned major_number, minor_number;
  ino_t inode;
  pid_t self;
  pid_t holder;
};

TEST(FlockHolder, IsTheProcessOfAFlockOnThatDeviceAndInode) {
  const HolderCase cases[] = {
      {"a shared lock, past a POSIX lock, another device and another inode", 0xfe, 0, 77, 1, 600},
      {"another device", 0xfe, 1, 77, 1, 400},
      {"hexadecimal device numbers", 0, 40, 1, 1, 800},
      {"only a waiter besides our own", 0xfe, 0, 77, 600, 0},
      {"nothing on that inode", 0xfe, 0, 78, 1, 0},
  };
  for (const HolderCase& c : cases)
    EXPECT_EQ(flock_holder(kListing, makedev(c.major_number, c.minor_number), c.inode, c.self), c.holder) << c.name;
}

TEST(FlockHolder, NamesAnotherProcessHoldingADirectoryNow) {
  char name[] = "/tmp/mirt-lock-holder-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const int fd = open(name, O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(flock_holder(st.st_dev, st.st_ino), 0) << "nobody holds it yet";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    char byte = 0;
    const int mine = open(name, O_RDONLY | O_DIRECTORY);
    const bool locked = flock(mine, LOCK_EX) == 0;
    (void)!write(ready[1], locked ? "y" : "n", 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(flock_holder(st.st_dev, st.st_ino), child);
  (void)!write(done[1], "x", 1);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(flock_holder(st.st_dev, st.st_ino), 0) << "the lock went with its process";
  close(fd);
  rmdir(name);
}

}  // namespace
}  // namespace mirt
