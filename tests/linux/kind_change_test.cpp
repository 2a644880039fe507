// Every change of kind under one name, in both directions: the backup holds
// one kind (made by a real first backup), the source now another. One
// restore run makes the backup equal to the source by an independent
// account, exits 0, and a second run finds nothing to do.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

enum class Kind { file, directory, empty_directory, link_to_file, link_to_directory, dangling_link, fifo };

const std::vector<std::pair<Kind, const char*>> kKinds{
    {Kind::file, "file"},
    {Kind::directory, "directory"},
    {Kind::empty_directory, "empty_directory"},
    {Kind::link_to_file, "link_to_file"},
    {Kind::link_to_directory, "link_to_directory"},
    {Kind::dangling_link, "dangling_link"},
    {Kind::fifo, "fifo"},
};

// Links point inside their own tree, at entries both trees hold.
void make(const fs::path& entry, Kind kind) {
  std::error_code ignored;
  fs::remove_all(entry, ignored);
  switch (kind) {
    case Kind::file: write_file(entry, "a file of " + entry.parent_path().filename().string()); break;
    case Kind::directory: write_file(entry / "inside.txt", "inside"); break;
    case Kind::empty_directory: fs::create_directories(entry); break;
    case Kind::link_to_file: fs::create_symlink("target_file", entry); break;
    case Kind::link_to_directory: fs::create_directory_symlink("target_dir", entry); break;
    case Kind::dangling_link: fs::create_symlink("nowhere", entry); break;
    case Kind::fifo: ASSERT_EQ(mkfifo(entry.c_str(), 0640), 0); break;
  }
}

struct KindChange {
  Kind was, now;
  std::string name;
  friend void PrintTo(const KindChange& c, std::ostream* os) { *os << c.name; }
};

std::vector<KindChange> every_change() {
  std::vector<KindChange> changes;
  for (const auto& [was, was_name] : kKinds)
    for (const auto& [now, now_name] : kKinds)
      if (was != now) changes.push_back({was, now, std::string(was_name) + "_to_" + now_name});
  return changes;
}

class KindChangeTest : public MirrorTest, public testing::WithParamInterface<KindChange> {};

TEST_P(KindChangeTest, OneRunMirrorsItAndASecondDoesNothing) {
  write_file(src / "target_file", "target");
  write_file(src / "target_dir" / "t.txt", "t");
  write_file(src / "neighbour.txt", "n");
  make(src / "e", GetParam().was);
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  ASSERT_EQ(snapshot(src), snapshot(bak)) << "the first backup did not mirror";
  make(src / "e", GetParam().now);

  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err << first.out;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  const ProcessResult second = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "") << "the second run still changed something";
}

INSTANTIATE_TEST_SUITE_P(EveryPair, KindChangeTest, testing::ValuesIn(every_change()), case_name<KindChange>);

}  // namespace
}  // namespace mirt::test
