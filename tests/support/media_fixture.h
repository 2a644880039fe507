#pragma once
// The media people back up to, each made and mounted through its real
// driver: exFAT and FAT32 sticks and an NTFS disk through Debian's FUSE
// drivers, a share through sshfs on an sshd of the test's own, and ext4 as
// the medium that keeps everything. Each test of a behaviour on media runs
// over this one table.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {

inline ProcessResult shell(const std::string& command) { return run_process({"sh", "-c", command}); }

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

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

inline const Medium kMedia[] = {
    {"ext4", false, true, true, true, true, false, true},
    // exfat-fuse keeps whole seconds, though the format has 10 ms steps.
    {"exfat", true, false, false, false, true, false, false},
    {"fat32", true, false, false, false, false, true, false},
    {"ntfs", false, true, false, false, true, false, true},
    // SFTP carries times in whole seconds.
    {"sshfs", false, true, true, true, true, false, false},
};

// A free loopback port, as the kernel hands one out.
inline int free_port() {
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


}  // namespace mirt::test
