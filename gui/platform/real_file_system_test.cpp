// The real FileSystem on the real disk: the contract of system_services.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/real_file_system.h"
#include "support/temp_tree.h"

namespace mirtgui {
namespace {

using mirt::test::read_file;
using mirt::test::TempTree;

// Each test works in its own TempTree, so paths never collide between tests.
TEST(RealFileSystem, AFileIsAFileAndNotADirectory) {
  TempTree dir;
  std::ofstream(dir / "f").put('x');
  RealFileSystem fs;
  EXPECT_TRUE(fs.file_exists((dir / "f").string()));
  EXPECT_FALSE(fs.directory_exists((dir / "f").string()));
}

TEST(RealFileSystem, ADirectoryIsADirectoryAndNotAFile) {
  TempTree dir;
  RealFileSystem fs;
  EXPECT_TRUE(fs.directory_exists(dir.root().string()));
  EXPECT_FALSE(fs.file_exists(dir.root().string()));
}

TEST(RealFileSystem, AMissingPathIsNeither) {
  TempTree dir;
  RealFileSystem fs;
  EXPECT_FALSE(fs.file_exists((dir / "missing").string()));
  EXPECT_FALSE(fs.directory_exists((dir / "missing").string()));
}

// Creating an existing directory fails, and so does creating one whose parent is missing; the
// failed call leaves no parent behind.
TEST(RealFileSystem, CreateDirectoryMakesOneLevelOnly) {
  TempTree dir;
  RealFileSystem fs;
  EXPECT_TRUE(fs.create_directory((dir / "a").string()));
  EXPECT_TRUE(fs.directory_exists((dir / "a").string()));
  EXPECT_FALSE(fs.create_directory((dir / "a").string())) << "already there";
  EXPECT_FALSE(fs.create_directory((dir / "x" / "y").string()));
  EXPECT_FALSE(fs.directory_exists((dir / "x").string()));
}

// Writing a short text over a longer one checks the truncation, and the CRLF and lone LF check
// that no newline translation happens on the way.
TEST(RealFileSystem, WriteFileWritesTheBytesExactly) {
  TempTree dir;
  RealFileSystem fs;
  const std::string bytes = "line\r\nno translation\n";
  EXPECT_EQ(fs.write_file((dir / "w").string(), "a much longer first content"), 0u);
  EXPECT_EQ(fs.write_file((dir / "w").string(), bytes), 0u);
  EXPECT_EQ(read_file(dir / "w"), bytes) << "truncated, then written";
}

// Reads a log while its writer keeps it open. After "first\r\n" the size is 7, and after
// "second\r\n" it is 15. Reading from 7 gives only the second line, and reading from 15 gives
// nothing. A missing path and a directory both give no size, and reading a missing file gives "".
TEST(RealFileSystem, AGrowingFileIsReadFromAnOffsetWhileItsWriterHoldsItOpen) {
  TempTree dir;
  RealFileSystem fs;
  const std::string path = (dir / "log").string();
  EXPECT_EQ(fs.file_size(path), std::nullopt);
  EXPECT_EQ(fs.file_size(dir.root().string()), std::nullopt) << "a directory has no size here";
  std::ofstream writer(path, std::ios::binary);
  writer << "first\r\n" << std::flush;
  EXPECT_EQ(fs.file_size(path), 7u);
  EXPECT_EQ(fs.read_from(path, 0), "first\r\n");
  writer << "second\r\n" << std::flush;
  EXPECT_EQ(fs.file_size(path), 15u);
  EXPECT_EQ(fs.read_from(path, 7), "second\r\n");
  EXPECT_EQ(fs.read_from(path, 15), "");
  EXPECT_EQ(fs.read_from((dir / "missing").string(), 0), "");
}

// The write fails when the file is opened: ENOENT on POSIX maps to 3, the number CreateFile
// reports on Windows.
TEST(RealFileSystem, WriteFileIntoAMissingDirectoryFailsWithPathNotFound) {
  TempTree dir;
  RealFileSystem fs;
  const std::string path = (dir / "nope" / "w").string();
  EXPECT_EQ(fs.write_file(path, "x"), 3u);  // ERROR_PATH_NOT_FOUND
}

// Opening a directory for writing gives EISDIR on POSIX, which maps to 5, the number Windows
// reports for it.
TEST(RealFileSystem, WriteFileOverADirectoryIsAccessDenied) {
  TempTree dir;
  RealFileSystem fs;
  fs.create_directory((dir / "d").string());
  EXPECT_EQ(fs.write_file((dir / "d").string(), "x"), 5u);  // ERROR_ACCESS_DENIED
}

// A second delete of the same path must fail, so a delete of nothing is not reported as done.
TEST(RealFileSystem, DeleteFileRemovesAFile) {
  TempTree dir;
  std::ofstream(dir / "f").put('x');
  RealFileSystem fs;
  EXPECT_TRUE(fs.delete_file((dir / "f").string()));
  EXPECT_FALSE(fs.file_exists((dir / "f").string()));
  EXPECT_FALSE(fs.delete_file((dir / "f").string())) << "already gone";
}

// Write permission is removed for owner, group and others, so the POSIX owner-write check and the
// Windows read-only attribute both refuse the file. Owner write is given back at the end, before
// the tree is removed.
TEST(RealFileSystem, DeleteFileRefusesADirectoryAndAReadOnlyFile) {
  TempTree dir;
  RealFileSystem fs;
  fs.create_directory((dir / "d").string());
  EXPECT_FALSE(fs.delete_file((dir / "d").string()));
  EXPECT_TRUE(fs.directory_exists((dir / "d").string()));
  std::ofstream(dir / "ro").put('x');
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_write |
                                               std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_FALSE(fs.delete_file((dir / "ro").string()));
  EXPECT_TRUE(fs.file_exists((dir / "ro").string()));
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

}  // namespace
}  // namespace mirtgui
