// The real FileSystem on the real disk: the contract of system_services.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/real_file_system.h"
#include "testing/temp_dir.h"

namespace mirtgui {
namespace {

using testing::read_all;
using testing::TempDir;

TEST(RealFileSystem, AFileIsAFileAndNotADirectory) {
  TempDir dir;
  std::ofstream(dir / "f").put('x');
  RealFileSystem fs;
  EXPECT_TRUE(fs.file_exists(dir / "f"));
  EXPECT_FALSE(fs.directory_exists(dir / "f"));
}

TEST(RealFileSystem, ADirectoryIsADirectoryAndNotAFile) {
  TempDir dir;
  RealFileSystem fs;
  EXPECT_TRUE(fs.directory_exists(dir.str()));
  EXPECT_FALSE(fs.file_exists(dir.str()));
}

TEST(RealFileSystem, AMissingPathIsNeither) {
  TempDir dir;
  RealFileSystem fs;
  EXPECT_FALSE(fs.file_exists(dir / "missing"));
  EXPECT_FALSE(fs.directory_exists(dir / "missing"));
}

TEST(RealFileSystem, CreateDirectoryMakesOneLevelOnly) {
  TempDir dir;
  RealFileSystem fs;
  EXPECT_TRUE(fs.create_directory(dir / "a"));
  EXPECT_TRUE(fs.directory_exists(dir / "a"));
  EXPECT_FALSE(fs.create_directory(dir / "a")) << "already there";
  EXPECT_FALSE(fs.create_directory((std::filesystem::path(dir.str()) / "x" / "y").string()));
  EXPECT_FALSE(fs.directory_exists(dir / "x"));
}

TEST(RealFileSystem, WriteFileWritesTheBytesExactly) {
  TempDir dir;
  RealFileSystem fs;
  const std::string bytes = "line\r\nno translation\n";
  EXPECT_EQ(fs.write_file(dir / "w", "a much longer first content"), 0u);
  EXPECT_EQ(fs.write_file(dir / "w", bytes), 0u);
  EXPECT_EQ(read_all(dir / "w"), bytes) << "truncated, then written";
}

TEST(RealFileSystem, AGrowingFileIsReadFromAnOffsetWhileItsWriterHoldsItOpen) {
  TempDir dir;
  RealFileSystem fs;
  const std::string path = dir / "log";
  EXPECT_EQ(fs.file_size(path), std::nullopt);
  EXPECT_EQ(fs.file_size(dir.str()), std::nullopt) << "a directory has no size here";
  std::ofstream writer(path, std::ios::binary);
  writer << "first\r\n" << std::flush;
  EXPECT_EQ(fs.file_size(path), 7u);
  EXPECT_EQ(fs.read_from(path, 0), "first\r\n");
  writer << "second\r\n" << std::flush;
  EXPECT_EQ(fs.file_size(path), 15u);
  EXPECT_EQ(fs.read_from(path, 7), "second\r\n");
  EXPECT_EQ(fs.read_from(path, 15), "");
  EXPECT_EQ(fs.read_from(dir / "missing", 0), "");
}

TEST(RealFileSystem, WriteFileIntoAMissingDirectoryFailsWithPathNotFound) {
  TempDir dir;
  RealFileSystem fs;
  const std::string path = (std::filesystem::path(dir.str()) / "nope" / "w").string();
  EXPECT_EQ(fs.write_file(path, "x"), 3u);  // ERROR_PATH_NOT_FOUND
}

TEST(RealFileSystem, WriteFileOverADirectoryIsAccessDenied) {
  TempDir dir;
  RealFileSystem fs;
  fs.create_directory(dir / "d");
  EXPECT_EQ(fs.write_file(dir / "d", "x"), 5u);  // ERROR_ACCESS_DENIED
}

TEST(RealFileSystem, DeleteFileRemovesAFile) {
  TempDir dir;
  std::ofstream(dir / "f").put('x');
  RealFileSystem fs;
  EXPECT_TRUE(fs.delete_file(dir / "f"));
  EXPECT_FALSE(fs.file_exists(dir / "f"));
  EXPECT_FALSE(fs.delete_file(dir / "f")) << "already gone";
}

TEST(RealFileSystem, DeleteFileRefusesADirectoryAndAReadOnlyFile) {
  TempDir dir;
  RealFileSystem fs;
  fs.create_directory(dir / "d");
  EXPECT_FALSE(fs.delete_file(dir / "d"));
  EXPECT_TRUE(fs.directory_exists(dir / "d"));
  std::ofstream(dir / "ro").put('x');
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_write |
                                               std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_FALSE(fs.delete_file(dir / "ro"));
  EXPECT_TRUE(fs.file_exists(dir / "ro"));
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

}  // namespace
}  // namespace mirtgui
