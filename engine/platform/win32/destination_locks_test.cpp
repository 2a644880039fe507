// Removals and listings below the backup root under a directory that was
// swapped for a link after the walk looked at it, and the held directories
// that keep such a swap from happening during an operation. Wine cannot show
// a swap racing a whole run: renames made by a Unix program are not held off
// by Windows handles, and its MoveFile of a Unix link moves the link's target
// instead, so a Windows program cannot swap a link in either.

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "support/mirror_fixture.h"
#include "support/windows_entries.h"

namespace mirt {
namespace {

using test::arg;
namespace fs = std::filesystem;

class GuardTest : public testing::Test {
 protected:
  GuardTest() : bak(tree / "bak"), outside(tree / "outside") {
    for (const fs::path& top : {bak / "d", outside}) {
      test::write_file(top / "f.txt", "precious");
      test::write_file(top / "sub" / "f.txt", "precious");
    }
    files = make_file_system({arg(tree / "src"), arg(bak)});
  }

  // What the walk saw as bak\d is a link to the outside directory by the
  // time it acts.
  std::unique_ptr<test::DirectoryLink> swap_d_for_link() {
    EXPECT_TRUE(MoveFileW((bak / "d").c_str(), (tree / "parked").c_str()));
    return std::make_unique<test::DirectoryLink>(bak / "d", outside);
  }

  test::TempTree tree;
  fs::path bak, outside;
  std::unique_ptr<FileSystem> files;
};

struct SwapCase {
  const char* name;
  const char* path;  // below bak, through d
  std::function<bool(FileSystem&, const std::string&, std::string*)> act;
  friend void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
};

class SwappedDirectoryTest : public GuardTest, public testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedDirectoryTest, IsNeverPassedThrough) {
  const auto before = test::snapshot(outside);
  const auto link = swap_d_for_link();
  std::string err;
  EXPECT_FALSE(GetParam().act(*files, arg(bak) + "\\" + GetParam().path, &err));
  EXPECT_EQ(err, "CreateFile(" + arg(bak / "d") + "): a directory on the way is now a link; not followed");
  EXPECT_EQ(test::snapshot(outside), before);
}

INSTANTIATE_TEST_SUITE_P(Operations, SwappedDirectoryTest,
                         testing::Values(SwapCase{"tree_removal", "d\\sub",
                                                  [](FileSystem& fs, const std::string& path, std::string* err) {
                                                    std::uint64_t removed = 0;
                                                    return fs.remove_tree(path.c_str(), &removed, err);
                                                  }},
                                         SwapCase{"file_deletion", "d\\f.txt",
                                                  [](FileSystem& fs, const std::string& path, std::string* err) {
                                                    return fs.delete_file(path.c_str(), err);
                                                  }},
                                         SwapCase{"listing", "d",
                                                  [](FileSystem& fs, const std::string& path, std::string* err) {
                                                    return fs.open_listing(path.c_str(), err) != nullptr;
                                                  }},
                                         SwapCase{"listing_further_down", "d\\sub",
                                                  [](FileSystem& fs, const std::string& path, std::string* err) {
                                                    return fs.open_listing(path.c_str(), err) != nullptr;
                                                  }}),
                         test::case_name<SwapCase>);

// On Windows the link itself goes; Wine removes a link's target instead (its
// quirk), which it refuses while the target holds entries. Either way what
// the link points to is never entered.
TEST_F(GuardTest, ADirectorySwappedForALinkBeforeItsRemovalIsNotEntered) {
  const auto before = test::snapshot(outside);
  const auto link = swap_d_for_link();
  std::string err;
  std::uint64_t removed = 0;
  files->remove_tree(arg(bak / "d").c_str(), &removed, &err);
  EXPECT_EQ(test::snapshot(outside), before);
}

// While a listing below the root is open, neither the listed directory nor
// one above it can be renamed, so nothing can be swapped in under it.
TEST_F(GuardTest, AListedDirectoryAndThoseAboveItCannotBeRenamed) {
  std::string err;
  auto listing = files->open_listing(arg(bak / "d" / "sub").c_str(), &err);
  ASSERT_TRUE(listing) << err;
  for (const fs::path& held : {bak / "d" / "sub", bak / "d", bak}) {
    EXPECT_FALSE(MoveFileW(held.c_str(), (tree / "moved").c_str())) << held;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << held;
  }
  listing.reset();
  EXPECT_TRUE(MoveFileW((bak / "d").c_str(), (tree / "moved").c_str())) << "still held after the listing ended";
}

}  // namespace
}  // namespace mirt
