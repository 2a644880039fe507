// Listings of a held directory read its one descriptor: each from the start,
// what changed since included, and two at once each at an offset of its own.

#include "platform/linux/directory_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace mirt {
namespace {

namespace fs = std::filesystem;

// Every name the reader gives from where it stands, "." and ".." left out.
std::set<std::string> rest_of(DirectoryReader& reader) {
  std::set<std::string> names;
  DirectoryReader::Entry entry{};
  while (reader.next(&entry) > 0)
    if (std::string(entry.name) != "." && std::string(entry.name) != "..") names.insert(entry.name);
  return names;
}

class HeldDescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirt-held-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Enough entries that one getdents64 call cannot return them all.
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "entry-with-a-long-name-" + std::to_string(i);
      std::ofstream(dir_ / name) << i;
      names_.insert(name);
    }
    held_ = std::make_shared<HeldDescriptor>(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(held_->fd(), 0);
  }
  void TearDown() override {
    held_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::set<std::string> names_;
  std::shared_ptr<HeldDescriptor> held_;
};

TEST_F(HeldDescriptorTest, EachListingReadsFromTheStartAndSeesWhatChangedSince) {
  {
    const std::unique_ptr<DirectoryReader> first = held_->list();
    ASSERT_TRUE(first);
    DirectoryReader::Entry entry{};
    ASSERT_EQ(first->next(&entry), 1);  // left after one entry: the next must not go on from there
  }
  EXPECT_EQ(rest_of(*held_->list()), names_);
  std::ofstream(dir_ / "added") << "new";
  fs::remove(dir_ / "entry-with-a-long-name-7");
  names_.insert("added");
  names_.erase("entry-with-a-long-name-7");
  EXPECT_EQ(rest_of(*held_->list()), names_);
}

TEST_F(HeldDescriptorTest, AListingBegunWhileAnotherIsReadKeepsAnOffsetOfItsOwn) {
  const std::unique_ptr<DirectoryReader> outer = held_->list();
  ASSERT_TRUE(outer);
  DirectoryReader::Entry entry{};
  ASSERT_EQ(outer->next(&entry), 1);
  std::set<std::string> seen;
  if (std::string(entry.name) != "." && std::string(entry.name) != "..") seen.insert(entry.name);
  const std::unique_ptr<DirectoryReader> inner = held_->list();
  ASSERT_TRUE(inner);
  EXPECT_NE(inner->fd(), held_->fd());
  EXPECT_EQ(rest_of(*inner), names_);
  const std::set<std::string> rest = rest_of(*outer);
  seen.insert(rest.begin(), rest.end());
  EXPECT_EQ(seen, names_);
}

}  // namespace
}  // namespace mirt
