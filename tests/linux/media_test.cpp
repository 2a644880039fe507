// Backups to the media people use, each made and mounted through its real
// driver: exFAT and FAT32 sticks and an NTFS disk through Debian's FUSE
// drivers, a share through sshfs on an sshd of the test's own, and ext4 as
// the medium that keeps everything. Whatever a medium cannot hold costs that
// (a mode, an owner, a fine time, a name it refuses), never the file, and a
// run over an unchanged tree copies nothing.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

ProcessResult shell(const std::string& command) { return run_process({"sh", "-c", command}); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct Medium {
  const char* name;
  bool folds_case;
  bool holds_links;
  bool keeps_owners;  // as root, any owner
  bool keeps_modes;
  bool renames_directory_case;  // fusefat refuses a directory's case-only rename
  bool below_4_gib;             // FAT32 keeps no file of 4 GiB or more
  bool keeps_fractions;         // of a second, in a file's modification time
  friend void PrintTo(const Medium& m, std::ostream* os) { *os << m.name; }
};

const Medium kMedia[] = {
    {"ext4", false, true, true, true, true, false, true},
    // exfat-fuse keeps whole seconds, though the format has 10 ms steps.
    {"exfat", true, false, false, false, true, false, false},
    {"fat32", true, false, false, false, false, true, false},
    {"ntfs", false, true, false, false, true, false, true},
    // SFTP carries times in whole seconds.
    {"sshfs", false, true, true, true, true, false, false},
};

// A free loopback port, as the kernel hands one out.
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(s);
  return bound ? ntohs(address.sin_port) : 0;
}

class MediaTest : public testing::TestWithParam<Medium> {
 protected:
  void SetUp() override {
    fs::create_directories(mount_point);
    fs::create_directories(src);
    const std::string why = mount(GetParam().name);
    if (!why.empty()) GTEST_SKIP() << GetParam().name << " cannot be mounted here: " << why;
  }

  void TearDown() override {
    // Bounded too: a driver that stopped answering is detached lazily.
    if (mounted) shell("timeout 20 umount " + quoted(mount_point) + " || umount -l " + quoted(mount_point));
    if (!loop_device.empty()) shell("losetup -d " + loop_device);
    if (sshd_pid > 0) kill(sshd_pid, SIGTERM);
  }

  // Empty when mounted, else what refused.
  std::string mount(const std::string& kind) {
    const std::string image = quoted(tree / "medium.img");
    const std::string at = quoted(mount_point);
    std::string steps;
    if (kind == "ext4") steps = "truncate -s 32M " + image + " && mkfs.ext4 -q " + image + " && mount -o loop " + image + " " + at;
    if (kind == "fat32") steps = "truncate -s 40M " + image + " && mkfs.vfat -F 32 " + image + " && fusefat -o rw+ " + image + " " + at;
    if (kind == "ntfs") steps = "truncate -s 16M " + image + " && mkfs.ntfs -F -Q " + image + " && ntfs-3g " + image + " " + at;
    if (kind == "exfat") {
      const ProcessResult made = shell("truncate -s 32M " + image + " && mkfs.exfat " + image + " && losetup -f --show " + image);
      if (made.status != 0) return made.err;
      // losetup's answer is the last line, after mkfs's own.
      const std::vector<std::string> said = lines_of(made.out);
      loop_device = said.empty() ? "" : said.back();
      steps = "mount.exfat-fuse " + loop_device + " " + at;
    }
    if (kind == "sshfs") {
      const std::string why = start_sshd();
      if (!why.empty()) return why;
      fs::create_directories(tree / "server");
      steps = "sshfs -o IdentityFile=" + quoted(tree / "id") +
              ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes -p " + std::to_string(port) +
              " root@127.0.0.1:" + quoted(tree / "server") + " " + at;
    }
    const ProcessResult result = shell(steps);
    if (result.status != 0) return result.err.empty() ? "status " + std::to_string(result.status) : result.err;
    mounted = true;
    return {};
  }

  // An sshd of the test's own: its own config, host key and authorized key,
  // on a loopback port, stopped by its PID.
  std::string start_sshd() {
    port = free_port();
    const fs::path config = tree / "sshd_config";
    std::ofstream(config) << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << (tree / "host_key").string()
                          << "\nAuthorizedKeysFile " << (tree / "id.pub").string() << "\nPidFile "
                          << (tree / "sshd.pid").string()
                          << "\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\n"
                             "Subsystem sftp internal-sftp\n";
    const ProcessResult started =
        shell("mkdir -p /run/sshd && ssh-keygen -q -t ed25519 -N '' -f " + quoted(tree / "host_key") +
              " && ssh-keygen -q -t ed25519 -N '' -f " + quoted(tree / "id") + " && /usr/sbin/sshd -f " +
              quoted(config));
    if (started.status != 0) return started.err.empty() ? "sshd: status " + std::to_string(started.status) : started.err;
    // The daemon writes its PID once it has left the process that started it.
    for (int wait = 0; wait < 100 && sshd_pid <= 0; ++wait) {
      std::ifstream(tree / "sshd.pid") >> sshd_pid;
      if (sshd_pid <= 0) usleep(50000);
    }
    return sshd_pid > 0 ? std::string() : "sshd wrote no PID";
  }

  // Bounded: a FUSE driver that stops answering ends the run, status 124.
  ProcessResult run(std::vector<std::string> args) {
    std::vector<std::string> argv{"timeout", "120", engine_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  }

  // Every line of standard error but the closing count, each of which must
  // be a refusal a run on this medium is expected to say.
  std::vector<std::string> unexpected_failures(const ProcessResult& result) const {
    std::vector<std::string> unexpected;
    for (const std::string& line : lines_of(result.err)) {
      const bool expected = line.rfind("mirt: ", 0) == 0 ||
                            line.find("): this name cannot be stored on the destination: ") != std::string::npos;
      if (!expected) unexpected.push_back(line);
    }
    return unexpected;
  }

  static std::vector<std::string> copies(const ProcessResult& result) {
    return copy_and_removal_lines(result.out);
  }

  // What the run's opening note says the medium does not keep, item by item.
  std::set<std::string> dropped(const ProcessResult& result) const {
    const std::string head = "note: " + arg(bak) + " does not keep ", tail = "; copied without them";
    std::set<std::string> items;
    for (const std::string& line : lines_of(result.out)) {
      if (line.rfind(head, 0) != 0 || !line.ends_with(tail)) continue;
      std::string list = line.substr(head.size(), line.size() - head.size() - tail.size());
      for (std::size_t at; (at = list.find(", ")) != std::string::npos; list.erase(0, at + 2))
        items.insert(list.substr(0, at));
      items.insert(list);
    }
    return items;
  }

  static std::vector<std::string> not_kept_lines(const ProcessResult& result) {
    std::vector<std::string> said;
    for (const std::string& line : lines_of(result.out))
      if (line.rfind("not kept: ", 0) == 0) said.push_back(line);
    std::sort(said.begin(), said.end());
    return said;
  }

  // Names as the medium lists them.
  static std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  // A small home: documents, a private key, pictures, music, a name FAT and
  // exFAT refuse, a link.
  void make_home() {
    write_file(src / "Documents" / "notes.txt", "notes\n");
    write_file(src / "Documents" / "report.odt", std::string(20000, 'r'));
    write_file(src / "Documents" / "a:b.txt", "colon");
    write_file(src / ".ssh" / "id_key", "secret");
    fs::permissions(src / ".ssh" / "id_key", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(src / "Documents" / "notes.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                         fs::perms::group_read | fs::perms::group_write |
                                                         fs::perms::others_read);
    write_file(src / "Pictures" / "holiday" / "photo.JPG", std::string(50000, 'p'));
    for (int i = 0; i < 12; ++i)
      write_file(src / "Music" / ("album" + std::to_string(i % 3)) / ("track" + std::to_string(i) + ".mp3"),
                 std::string(1000 + i * 100, static_cast<char>('a' + i)));
    make_old_link("notes.txt", src / "Documents" / "latest", 1);
  }

  // Made days before the backup, as most links are: a medium that cannot
  // take a link's time must not tell links apart by that time.
  static void make_old_link(const fs::path& target, const fs::path& link, int days) {
    fs::create_symlink(target, link);
    const time_t then = time(nullptr) - days * 86400;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << link;
  }

  // Where an entry of the medium is stored: sshfs reads no link to an
  // absolute path (EPERM), which its server's directory shows as it is.
  fs::path backing(const fs::path& on_medium) const {
    if (std::string(GetParam().name) != "sshfs") return on_medium;
    return tree / "server" / on_medium.lexically_relative(mount_point);
  }

  // Every source file the medium can hold has its twin in the backup, byte for byte.
  void expect_same_contents() const {
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      const fs::path relative = entry.path().lexically_relative(src);
      const std::string name = relative.filename().string();
      if (name.find(':') != std::string::npos) continue;
      if (entry.is_symlink()) {
        if (GetParam().holds_links) {
          EXPECT_EQ(fs::read_symlink(backing(bak / relative)), fs::read_symlink(entry.path()));
        }
      } else if (entry.is_regular_file()) {
        EXPECT_EQ(read_file(bak / relative), read_file(entry.path())) << relative;
      }
    }
  }

  TempTree tree;
  fs::path mount_point = tree / "medium";
  fs::path src = tree / "src";
  fs::path bak = mount_point / "bak";
  bool mounted = false;
  std::string loop_device;
  int port = 0;
  pid_t sshd_pid = 0;
};

TEST_P(MediaTest, AFirstBackupThenANoChangeRunCopiesNothingAndAChangeIsRestored) {
  make_home();
  const ProcessResult first = run({arg(src), arg(bak)});
  EXPECT_EQ(unexpected_failures(first), std::vector<std::string>{}) << first.err;
  expect_same_contents();
  if (GetParam().keeps_modes) {
    EXPECT_EQ(fs::status(bak / ".ssh" / "id_key").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  if (!GetParam().folds_case) {
    EXPECT_TRUE(fs::exists(bak / "Documents" / "a:b.txt"));
  } else {
    EXPECT_NE(first.err.find("rename(" + arg(bak / "Documents" / "a:b.txt") +
                             "): this name cannot be stored on the destination: "),
              std::string::npos)
        << first.err;
    EXPECT_EQ(first.status, 1);
  }

  for (const RunMode& mode : kRunModes) {
    const ProcessResult again = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << mode.name;
    EXPECT_EQ(unexpected_failures(again), std::vector<std::string>{}) << mode.name << "\n" << again.err;
    if (GetParam().holds_links && !GetParam().folds_case) {
      EXPECT_EQ(again.status, 0) << again.err;
    }
  }

  // One file in a hundred: rewritten, same size, new time; one added, one deleted.
  write_file(src / "Music" / "album1" / "track4.mp3", std::string(1400, 'Z'));
  fs::last_write_time(src / "Music" / "album1" / "track4.mp3",
                      fs::last_write_time(src / "Music" / "album1" / "track4.mp3") + std::chrono::seconds(10));
  write_file(src / "Documents" / "new.txt", "new");
  fs::remove(src / "Music" / "album2" / "track5.mp3");
  // Pointed elsewhere, at a name of the same length: where link times are
  // not kept, only the target tells the two apart.
  write_file(src / "Documents" / "other.txt", "other");
  fs::remove(src / "Documents" / "latest");
  make_old_link("other.txt", src / "Documents" / "latest", 2);
  const ProcessResult change = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(unexpected_failures(change), std::vector<std::string>{}) << change.err;
  expect_same_contents();
  EXPECT_FALSE(fs::exists(bak / "Music" / "album2" / "track5.mp3"));
  const ProcessResult settled = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(copies(settled), std::vector<std::string>{});
}

TEST_P(MediaTest, ACaseOnlyRenameOfAFileAndADirectoryIsBroughtAcrossInOneRun) {
  write_file(src / "photo.JPG", "picture");
  write_file(src / "Docs" / "letter.txt", "letter");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::rename(src / "photo.JPG", src / "photo.jpg");
  fs::rename(src / "Docs", src / "docs");

  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(read_file(bak / "photo.jpg"), "picture");
  const std::set<std::string> names = names_in(bak);
  EXPECT_EQ(names.count("photo.jpg"), 1u) << result.out << result.err;
  EXPECT_EQ(names.count("photo.JPG"), 0u);
  // The directory's files are the backup's whatever its spelling.
  EXPECT_EQ(read_file(bak / "docs" / "letter.txt"), "letter");
  if (GetParam().renames_directory_case) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names.count("docs"), 1u) << result.out << result.err;
    EXPECT_EQ(names.count("Docs"), 0u);
  } else {
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("rename(" + arg(bak / "Docs") + "): "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; kept as " + arg(bak / "Docs")), std::string::npos) << result.err;
  }
}

TEST_P(MediaTest, OfTwoNamesDifferingOnlyInCaseTheSecondIsRefusedWhereTheMediumFoldsCase) {
  write_file(src / "Readme.txt", "first");
  write_file(src / "README.txt", "second");
  std::string first_listed;
  for (const auto& entry : fs::directory_iterator(src)) {
    first_listed = entry.path().filename().string();
    break;
  }
  const std::string second_listed = first_listed == "Readme.txt" ? "README.txt" : "Readme.txt";
  for (const RunMode& mode : kRunModes) {
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    if (!GetParam().folds_case) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(names_in(bak), (std::set<std::string>{"Readme.txt", "README.txt"}));
      continue;
    }
    EXPECT_EQ(result.status, 1) << mode.name;
    EXPECT_NE(result.err.find("getdents64(" + arg(src / second_listed) +
                              "): another entry's name differs from it only in letter case, which the backup "
                              "does not tell apart; left as it is"),
              std::string::npos)
        << mode.name << "\n" << result.err;
    EXPECT_EQ(names_in(bak), std::set<std::string>{first_listed}) << mode.name;
    EXPECT_EQ(read_file(bak / first_listed), read_file(src / first_listed)) << mode.name;
  }
}

// Two saves of the same size 1.8 s apart, within one two-second step: where
// the medium keeps fractions of a second the second is a change; where it
// keeps whole seconds or two-second steps it cannot be told, and is not.
TEST_P(MediaTest, ASameSizeSaveWithinOneTwoSecondStepIsCopiedWhereTheMediumKeepsFractions) {
  const fs::path balance = src / "balance.txt";
  write_file(balance, "balance=100");
  const time_t step = time(nullptr) / 60 * 60 - 3600;  // a whole minute: an even second in every zone
  const struct timespec first_save[2] = {{step, 100000000}, {step, 100000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, balance.c_str(), first_save, 0), 0);
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  struct stat kept;
  ASSERT_EQ(stat((bak / "balance.txt").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mtim.tv_nsec != 0, GetParam().keeps_fractions) << "the medium's times are not as the table says";

  write_file(balance, "balance=999");
  const struct timespec second_save[2] = {{step + 1, 900000000}, {step + 1, 900000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, balance.c_str(), second_save, 0), 0);
  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "balance.txt"), GetParam().keeps_fractions ? "balance=999" : "balance=100") << result.out;
  EXPECT_EQ(copies(run({arg(src), arg(bak), "restore"})), std::vector<std::string>{}) << "the next run copies again";
}

// A backup another tool made with the sources' times, as earlier versions
// made them, is current: no run copies it again.
TEST_P(MediaTest, ABackupCarryingItsSourcesTimesIsNotCopiedAgain) {
  make_home();
  fs::remove(src / "Documents" / "a:b.txt");
  fs::remove(src / "Documents" / "latest");
  const ProcessResult made = shell("cp -r --preserve=timestamps " + quoted(src) + " " + quoted(bak));
  ASSERT_EQ(made.status, 0) << made.err;
  for (const RunMode& mode : kRunModes) {
    const ProcessResult again = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << mode.name;
  }
}

TEST_P(MediaTest, AFileDatedBefore1980IsCopiedOnceThenNeverAgain) {
  write_file(src / "old.txt", "from 1975");
  set_local_time(src / "old.txt", 1975, 6, 1, 12, 0, 0);
  write_file(src / "epoch.txt", "unpacked with zero times");
  fs::last_write_time(src / "epoch.txt", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
  const ProcessResult first = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(copies(first).size(), 2u) << first.out;
  for (int i = 0; i < 2; ++i) {
    const ProcessResult again = run({arg(src), arg(bak), "restore"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << "run " << i;
  }
  EXPECT_EQ(read_file(bak / "old.txt"), "from 1975");
}

// The backup's top folder follows the source's as every folder below it
// does, and a run that changes nothing (but probes the medium there) leaves
// it so.
TEST_P(MediaTest, TheBackupsTopFolderTakesTheSourcesModeOwnerAndTimeOnEveryRun) {
  write_file(src / "a.txt", "a");
  ASSERT_EQ(chown(src.c_str(), 1234, 1234), 0);
  ASSERT_EQ(chmod(src.c_str(), 0700), 0);
  set_local_time(src, 2021, 3, 4, 5, 6, 8);
  struct stat want;
  ASSERT_EQ(stat(src.c_str(), &want), 0);
  for (const RunMode& mode : kRunModes) {
    fs::remove_all(bak);
    for (const char* run_kind : {"first run", "no-change run"}) {
      const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
      EXPECT_EQ(result.status, 0) << mode.name << ", " << run_kind << "\n" << result.err;
      struct stat have;
      ASSERT_EQ(stat(bak.c_str(), &have), 0);
      if (GetParam().keeps_modes) {
        EXPECT_EQ(have.st_mode & 07777, 0700u) << mode.name << ", " << run_kind;
      }
      if (GetParam().keeps_owners) {
        EXPECT_EQ(have.st_uid, 1234u) << mode.name << ", " << run_kind;
        EXPECT_EQ(have.st_gid, 1234u) << mode.name << ", " << run_kind;
      }
      // In whole seconds, or FAT's two-second steps, where the medium keeps no fractions.
      if (GetParam().keeps_fractions) {
        EXPECT_EQ(have.st_mtim.tv_nsec, want.st_mtim.tv_nsec) << mode.name << ", " << run_kind;
        EXPECT_EQ(have.st_mtim.tv_sec, want.st_mtim.tv_sec) << mode.name << ", " << run_kind;
      } else {
        EXPECT_LE(std::llabs(have.st_mtim.tv_sec - want.st_mtim.tv_sec), 2) << mode.name << ", " << run_kind;
      }
    }
  }
}

TEST_P(MediaTest, ALinkIsCopiedWithoutWritingItsOwnerOrTimeOntoItsTarget) {
  if (!GetParam().holds_links) GTEST_SKIP() << GetParam().name << " holds no links";
  const fs::path outside = tree / "outside.txt";
  write_file(outside, "not in the backup");
  ASSERT_EQ(chown(outside.c_str(), 4321, 4321), 0);
  set_local_time(outside, 2001, 2, 3, 4, 5, 6);
  struct stat before;
  ASSERT_EQ(stat(outside.c_str(), &before), 0);
  fs::create_symlink(outside, src / "to-outside");
  fs::create_symlink(tree / "nowhere", src / "dangling");
  ASSERT_EQ(lchown((src / "to-outside").c_str(), 1234, 1234), 0);

  for (const RunMode& mode : kRunModes) {
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(result.status, 0) << mode.name << "\n" << result.err;
  }
  struct stat after;
  ASSERT_EQ(stat(outside.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(fs::read_symlink(backing(bak / "to-outside")), outside);
  EXPECT_EQ(fs::read_symlink(backing(bak / "dangling")), tree / "nowhere");
}

// A medium without links (FAT32, exFAT) costs the links, said on every run,
// never the run: no run could store them. The first run copies the new
// folder, and its link, whole and the top link on its own; the next ones
// copy both on their own, or both with the whole tree in a first backup.
TEST_P(MediaTest, ALinkTheMediumCannotHoldIsSaidAsNotKeptOnEveryRunAndFailsNothing) {
  write_file(src / "a.txt", "a");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::create_symlink("a.txt", src / "top");
  write_file(src / "new" / "b.txt", "b");
  fs::create_symlink("b.txt", src / "new" / "inner");
  const bool held = GetParam().holds_links;
  std::vector<std::string> said_not_kept;
  if (!held) {
    for (const fs::path& link : {src / "new" / "inner", src / "top"})
      said_not_kept.push_back("not kept: " + arg(link) + " (a link; " + arg(bak) + " keeps no links)");
  }
  const RunMode runs[] = {
      {"restore with a new folder", {"restore"}}, {"restore again", {"restore"}}, {"first backup again", {}}};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const RunMode& mode = runs[i];
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(result.status, 0) << mode.name << "\n" << result.err;
    const RunErrors err = split_run_line(result.err);
    EXPECT_EQ(err.before, "") << mode.name;
    ASSERT_TRUE(err.totals) << mode.name << "\n" << result.err;
    EXPECT_EQ(err.totals->failed, 0u) << mode.name;
    EXPECT_EQ(err.totals->links_not_kept, held ? 0u : 2u) << mode.name;
    EXPECT_EQ(not_kept_lines(result), said_not_kept) << mode.name << "\n" << result.out;
    EXPECT_EQ(dropped(result).count("links"), held ? 0u : 1u) << mode.name << "\n" << result.out;
    if (i > 0) {
      EXPECT_EQ(copies(result), std::vector<std::string>{}) << mode.name;
    }
  }
  EXPECT_EQ(read_file(bak / "new" / "b.txt"), "b");
  if (held) {
    EXPECT_EQ(fs::read_symlink(backing(bak / "top")), "a.txt");
    EXPECT_EQ(fs::read_symlink(backing(bak / "new" / "inner")), "b.txt");
  } else {
    // Nothing left in their place, and no probe either.
    EXPECT_EQ(names_in(bak), (std::set<std::string>{"a.txt", "new"}));
    EXPECT_EQ(names_in(bak / "new"), std::set<std::string>{"b.txt"});
  }
}

TEST_P(MediaTest, AsRootATreeOfAnotherUserCostsNoOwnerFailureWhereTheMediumKeepsNoOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives files their owners";
  write_file(src / "d" / "e" / "f.txt", "f");
  write_file(src / "d" / "g.txt", "g");
  for (const auto& entry : fs::recursive_directory_iterator(src)) ASSERT_EQ(lchown(entry.path().c_str(), 1234, 5678), 0);
  for (const RunMode& mode : kRunModes) {
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(result.status, 0) << mode.name << "\n" << result.err;
    const RunErrors said = split_run_line(result.err);
    EXPECT_EQ(said.before, "") << mode.name;
    ASSERT_TRUE(said.totals) << mode.name << "\n" << result.err;
  }
  struct stat copied;
  ASSERT_EQ(stat((bak / "d" / "e" / "f.txt").c_str(), &copied), 0);
  if (GetParam().keeps_owners) {
    EXPECT_EQ(copied.st_uid, 1234u);
    EXPECT_EQ(copied.st_gid, 5678u);
  }
  EXPECT_EQ(read_file(bak / "d" / "e" / "f.txt"), "f");
}

// Sparse sources: the medium's limit is met without writing gigabytes.
TEST_P(MediaTest, AFileLargerThanTheMediumAllowsIsRefusedWithTheReason) {
  if (!GetParam().below_4_gib) GTEST_SKIP() << GetParam().name << " keeps files past 4 GiB";
  write_file(src / "small.txt", "small");
  write_file(src / "disk.img", "x");
  fs::resize_file(src / "disk.img", std::uintmax_t{5} << 30);
  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("write(" + arg(bak / "disk.img") + "): larger than the destination's file system allows"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(bak / "disk.img"));
  EXPECT_EQ(read_file(bak / "small.txt"), "small");
  EXPECT_EQ(names_in(bak), std::set<std::string>{"small.txt"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Media, MediaTest, testing::ValuesIn(kMedia), case_name<Medium>);

}  // namespace
}  // namespace mirt::test
