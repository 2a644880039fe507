// The Windows file services on a real tree: what a lookup takes for absence,
// the same-file test's rules for sharing, size and time, and what a tree
// removal counts.

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/root_paths.h"
#include "platform/win32/text.h"
#include "support/mirror_fixture.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"
#include "support/windows_entries.h"

namespace mirt {
namespace {

using test::arg;
namespace fs = std::filesystem;

// Each test starts from a fresh temporary tree holding dir/inner.txt and file.txt; `files` is
// built with no roots, and tests that need a source and a backup replace it.
class FileSystemTest : public testing::Test {
 protected:
  FileSystemTest() {
    test::write_file(tree / "dir" / "inner.txt", "i");
    test::write_file(tree / "file.txt", "f");
  }

  // Opens an existing file for reading and writing with the given sharing. A share of 0 keeps
  // every other opener out until the handle is closed, which is how the tests make a file
  // unreadable. Callers check the result against INVALID_HANDLE_VALUE.
  HANDLE open(const fs::path& path, DWORD share) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  test::TempTree tree;
  // Outside any run's roots: the source's view, with no backup to tell apart.
  std::unique_ptr<FileSystem> files = make_file_system({});
};

// One path below the tree, with the kind expected from a lookup of its full path (kind) and from a
// lookup by name inside the held tree root (held_kind).
struct LookupCase {
  const char* name;
  const wchar_t* path;
  EntryKind kind;
  // Looked up inside the held directory, where only a name the directory
  // lacks is absence.
  EntryKind held_kind;
  // Lets gtest print a case by its name.
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class LookupTest : public FileSystemTest, public testing::WithParamInterface<LookupCase> {};

// A failed lookup must leave an error that begins "GetFileAttributes(<full path>): "; rfind at
// position 0 tests only that prefix, so the reason after it may vary. A found or missing entry
// must leave err empty.
TEST_P(LookupTest, TellsAbsenceFromFailure) {
  std::string err;
  EXPECT_EQ(files->lookup(arg(tree / GetParam().path).c_str(), &err), GetParam().kind) << err;
  if (GetParam().kind == EntryKind::failed)
    EXPECT_EQ(err.rfind("GetFileAttributes(" + arg(tree / GetParam().path) + "): ", 0), 0u) << err;
  else
    EXPECT_EQ(err, "");
}

// The tree root is held and the case's path is looked up relative to it, converted to UTF-8
// because held lookups take narrow strings. An expected error still names the full path below the
// tree.
TEST_P(LookupTest, InsideAHeldDirectoryOnlyANameItLacksIsAbsent) {
  std::string err;
  const auto held = files->hold(arg(tree.root()).c_str(), &err);
  ASSERT_TRUE(held) << err;
  const std::string name = win32::to_utf8(GetParam().path);
  EXPECT_EQ(held->lookup(name.c_str(), &err), GetParam().held_kind) << err;
  if (GetParam().held_kind == EntryKind::failed)
    EXPECT_EQ(err.rfind("GetFileAttributes(" + arg(tree / GetParam().path) + "): ", 0), 0u) << err;
  else
    EXPECT_EQ(err, "");
}

// The two lookups differ only for missing_parent: by full path a missing parent is absence, inside
// a held directory it is a failure. FILE.TXT is expected to find file.txt, so letter case does not
// matter; a wildcard or '<' fails both ways.
INSTANTIATE_TEST_SUITE_P(
    Entries, LookupTest,
    testing::Values(LookupCase{"directory", L"dir", EntryKind::directory, EntryKind::directory},
                    LookupCase{"file", L"file.txt", EntryKind::file, EntryKind::file},
                    LookupCase{"other_letter_case", L"FILE.TXT", EntryKind::file, EntryKind::file},
                    LookupCase{"missing", L"none", EntryKind::missing, EntryKind::missing},
                    // PATH_NOT_FOUND: what a share that went away answers too.
                    LookupCase{"missing_parent", L"none\\x", EntryKind::missing, EntryKind::failed},
                    // A wildcard matches nothing: the lookup is of that exact name.
                    LookupCase{"wildcard", L"fil?.txt", EntryKind::failed, EntryKind::failed},
                    LookupCase{"wildcards_matching_nothing", L"*?", EntryKind::failed, EntryKind::failed},
                    LookupCase{"wildcard_in_a_directory", L"di?\\inner.txt", EntryKind::failed, EntryKind::failed},
                    LookupCase{"invalid_name", L"a<b", EntryKind::failed, EntryKind::failed}),
    [](const testing::TestParamInfo<LookupCase>& c) { return std::string(c.param.name); });

// What a listing says of a directory link, and a lookup of its path.
struct LinkView {
  // Taken from the listing entry's directory flag; it stays false when the name is never listed.
  bool listed_as_directory;
  // The kind a lookup of the link's full path reports.
  EntryKind looked_up;
};

// Looks the link up first, then reads the whole listing of dir; each entry bearing the name must
// be flagged as a link, and its directory flag is kept. The checks are non-fatal because gtest's
// fatal assertions only work in functions that return void.
LinkView view_of_link(FileSystem& files, const fs::path& dir, const std::string& name) {
  std::string err;
  LinkView view{false, files.lookup(arg(dir / name).c_str(), &err)};
  const auto listing = files.open_listing(arg(dir).c_str(), &err);
  EXPECT_TRUE(listing) << err;
  DirEntry entry{};
  bool seen = false;
  // Reading stops at the first result that is not an entry, so a left-out entry, a failure or the
  // end all end the loop.
  while (listing && listing->next(&entry, &err) == Listing::Found::entry) {
    if (std::string(entry.name) != name) continue;
    seen = true;
    EXPECT_TRUE(entry.is_link);
    view.listed_as_directory = entry.is_directory;
  }
  EXPECT_TRUE(seen) << name;
  return view;
}

// In the source a directory link is the directory it shows; in the backup
// it is a link, which nothing follows.
TEST_F(FileSystemTest, ADirectoryLinkIsADirectoryInTheSourceAndALinkInTheBackup) {
  fs::create_directories(tree / "src");
  fs::create_directories(tree / "bak");
  const test::DirectoryLink in_source(tree / "src" / "link", tree / "dir");
  const test::DirectoryLink in_backup(tree / "bak" / "link", tree / "dir");
  // The file system is rebuilt with src first and bak second; the expectations below treat the
  // first root as the source and the second as the backup.
  files = make_file_system({arg(tree / "src"), arg(tree / "bak")});
  const LinkView source = view_of_link(*files, tree / "src", "link");
  EXPECT_TRUE(source.listed_as_directory);
  EXPECT_EQ(source.looked_up, EntryKind::directory);
  const LinkView backup = view_of_link(*files, tree / "bak", "link");
  EXPECT_FALSE(backup.listed_as_directory);
  EXPECT_EQ(backup.looked_up, EntryKind::link);
}

// Listing src must show only ".", ".." and "real". Each link into the source or the backup comes
// back as left_out with err holding a note that names the link and its target, and a lookup of
// such a link still says link.
TEST_F(FileSystemTest, ASourceLinkIntoTheSourceOrTheBackupIsLeftOutWithANote) {
  fs::create_directories(tree / "src" / "real");
  fs::create_directories(tree / "bak");
  const test::DirectoryLink up(tree / "src" / "up", tree / "src");
  const test::DirectoryLink to_backup(tree / "src" / "to_backup", tree / "bak");
  files = make_file_system({arg(tree / "src"), arg(tree / "bak")});
  std::string err;
  const auto listing = files->open_listing(arg(tree / "src").c_str(), &err);
  ASSERT_TRUE(listing) << err;
  std::set<std::string> notes, entries;
  DirEntry entry{};
  // Reading stops only at end; any failure ends the test, and err is read right after left_out
  // because it then holds the note.
  for (Listing::Found found; (found = listing->next(&entry, &err)) != Listing::Found::end;) {
    ASSERT_NE(found, Listing::Found::failed) << err;
    if (found == Listing::Found::left_out) notes.insert(err);
    if (found == Listing::Found::entry) entries.insert(entry.name);
  }
  EXPECT_EQ(entries, (std::set<std::string>{".", "..", "real"}));
  EXPECT_EQ(notes, (std::set<std::string>{
                       "not walked (" + arg(tree / "src" / "to_backup") + "): a link into the backup, to " +
                           arg(tree / "bak") + "; left out of the backup",
                       "not walked (" + arg(tree / "src" / "up") + "): a link into the source tree, to " +
                           arg(tree / "src") + ", which is backed up where it lies; left out of the backup"}));
  EXPECT_EQ(files->lookup(arg(tree / "src" / "up").c_str(), &err), EntryKind::link);
  EXPECT_EQ(err, "");
}

// The hidden and system attributes of secret.sys must not keep it out of the listing; "." and ".."
// are dropped because the listing includes them.
TEST_F(FileSystemTest, AListingShowsHiddenAndSystemEntries) {
  test::write_file(tree / "dir" / "secret.sys", "s");
  test::add_attributes(tree / "dir" / "secret.sys", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  std::string err;
  const auto listing = files->open_listing(arg(tree / "dir").c_str(), &err);
  ASSERT_TRUE(listing) << err;
  std::set<std::string> names;
  DirEntry entry{};
  while (listing->next(&entry, &err) == Listing::Found::entry) names.insert(entry.name);
  names.erase(".");
  names.erase("..");
  EXPECT_EQ(names, (std::set<std::string>{"inner.txt", "secret.sys"}));
}

TEST_F(FileSystemTest, SameFileReadsFilesThatOthersHoldOpenForWriting) {
  test::write_file(tree / "copy.txt", "f");
  // copy.txt gets file.txt's content and write time, so the two checks below differ only in
  // whether copy.txt can be opened.
  fs::last_write_time(tree / "copy.txt", fs::last_write_time(tree / "file.txt"));
  const HANDLE shared = open(tree / "copy.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  // With read and write shared, same_file can still open the copy and finds the two files the
  // same.
  EXPECT_TRUE(files->same_file(arg(tree / "file.txt").c_str(), arg(tree / "copy.txt").c_str()));
  CloseHandle(shared);
  // A file nobody may open now cannot be the same: the copy is asked for.
  const HANDLE locked = open(tree / "copy.txt", 0);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(files->same_file(arg(tree / "file.txt").c_str(), arg(tree / "copy.txt").c_str()));
  CloseHandle(locked);
}

// The file grows to 2^32 + 1 bytes without writing data. Its size differs from file.txt's 1 byte
// only in the high 32 bits: the low DWORD of 0x100000001 is 1. The write time is copied over, so
// size alone tells the two apart.
TEST_F(FileSystemTest, SizesDifferingByFourGibibytesAreDifferent) {
  test::write_file(tree / "big", "f");
  const HANDLE big = open(tree / "big", 0);
  ASSERT_NE(big, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = (1LL << 32) + 1;  // sparse: nothing is written
  // Moving the file pointer and setting the end of file there extend the file.
  ASSERT_TRUE(SetFilePointerEx(big, size, nullptr, FILE_BEGIN) && SetEndOfFile(big));
  CloseHandle(big);
  fs::last_write_time(tree / "big", fs::last_write_time(tree / "file.txt"));
  EXPECT_FALSE(files->same_file(arg(tree / "big").c_str(), arg(tree / "file.txt").c_str()));
}

// A directory is not the same as itself, and an existing file is not the same as a missing one; a
// file is the same as itself.
TEST_F(FileSystemTest, ADirectoryOrAMissingFileIsNeverTheSame) {
  EXPECT_FALSE(files->same_file(arg(tree / "dir").c_str(), arg(tree / "dir").c_str()));
  EXPECT_FALSE(files->same_file(arg(tree / "file.txt").c_str(), arg(tree / "none").c_str()));
  EXPECT_TRUE(files->same_file(arg(tree / "file.txt").c_str(), arg(tree / "file.txt").c_str()));
}

TEST_F(FileSystemTest, DeletingAReadOnlyFileClearsTheAttributeFirst) {
  test::add_attributes(tree / "file.txt", FILE_ATTRIBUTE_READONLY);
  std::string err;
  EXPECT_TRUE(files->delete_file(arg(tree / "file.txt").c_str(), &err)) << err;
  // The test takes INVALID_FILE_ATTRIBUTES from test::attributes as the sign that the file is
  // gone.
  EXPECT_EQ(test::attributes(tree / "file.txt"), INVALID_FILE_ATTRIBUTES);
}

// delete_file refuses a directory with a fixed note, and the directory keeps its content.
TEST_F(FileSystemTest, ASingleDeletionLeavesADirectoryAlone) {
  std::string err;
  EXPECT_FALSE(files->delete_file(arg(tree / "dir").c_str(), &err));
  EXPECT_EQ(err, "DeleteFile(" + arg(tree / "dir") + "): a directory stands there now; left as it is");
  EXPECT_EQ(test::read_file(tree / "dir" / "inner.txt"), "i");
}

// Below "old": a path ending in '/' is a directory, anything else a file.
struct TreeRemovalCase {
  const char* name;
  std::vector<std::string> entries;
  DWORD attributes;  // added to each file
  const char* held;  // the file held open without delete sharing, or null
  // Entries expected gone, directories and old itself counted: in the first case a, b, c, sub,
  // sub/deeper, empty and old make 7.
  std::uint64_t removed;
  friend void PrintTo(const TreeRemovalCase& c, std::ostream* os) { *os << c.name; }
};

class TreeRemovalTest : public FileSystemTest, public testing::WithParamInterface<TreeRemovalCase> {};

// Builds the case's tree under old, records every path, removes old and compares the reported
// count with the paths that disappeared and with the case's number. remove_tree must succeed only
// when no file is held, and dir/inner.txt, outside old, must stay.
TEST_P(TreeRemovalTest, CountsWhatWentAsItGoes) {
  const TreeRemovalCase& c = GetParam();
  const fs::path old = tree / "old";
  fs::create_directories(old);
  for (const std::string& entry : c.entries) {
    // A closing '/' marks a directory; each entry must be non-empty for back().
    if (entry.back() == '/') {
      fs::create_directories(old / entry);
    } else {
      test::write_file(old / entry, "x");
      // The attributes go on files only, so directories keep their defaults.
      test::add_attributes(old / entry, c.attributes);
    }
  }
  // The held file stays open as long as the object lives, through remove_tree, and is released at
  // the end of the test.
  const std::unique_ptr<test::HeldOpen> held = c.held ? std::make_unique<test::HeldOpen>(old / c.held) : nullptr;
  const std::set<std::string> before = test::entry_paths(tree.root());

  std::uint64_t removed = 0;
  std::string err;
  EXPECT_EQ(files->remove_tree(arg(old).c_str(), &removed, &err), c.held == nullptr) << err;
  const std::set<std::string> after = test::entry_paths(tree.root());
  // A removal stopped partway must still report exactly what went, which comparing the two records
  // checks.
  EXPECT_EQ(removed, test::paths_gone(before, after)) << "the count is not what disappeared";
  EXPECT_EQ(removed, c.removed);
  EXPECT_EQ(after.count("dir/inner.txt"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeRemovalTest,
                         testing::Values(TreeRemovalCase{"nested_read_only_and_hidden",
                                                         {"a", "sub/b", "sub/deeper/c", "empty/"},
                                                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
                                                         nullptr,
                                                         7},
                                         // sub/held stays, and sub and old above it: a, c, d and e go.
                                         TreeRemovalCase{
                                             "a_file_held_open", {"a", "sub/held", "sub/c", "d/e"}, 0, "sub/held", 4}),
                         test::case_name<TreeRemovalCase>);

// For a path, ancestry fills a chain of directory ids that starts at the directory itself and
// continues with its parent's chain. Spelling the path with ".", other letter case and a closing
// backslash gives the same chain. A path not made yet gives its nearest existing ancestor's chain,
// with exists false.
TEST_F(FileSystemTest, AncestryIsTheSameForEverySpellingOfAPath) {
  const std::unique_ptr<RootPaths> paths = make_root_paths();
  std::vector<DirectoryId> plain, other, above, unborn;
  bool exists = false;
  std::string err;
  ASSERT_TRUE(paths->ancestry(arg(tree / "dir").c_str(), &plain, &exists, &err)) << err;
  EXPECT_TRUE(exists);
  ASSERT_TRUE(paths->ancestry((arg(tree.root()) + "\\.\\DIR\\").c_str(), &other, &exists, &err)) << err;
  EXPECT_EQ(other, plain);
  ASSERT_TRUE(paths->ancestry(arg(tree.root()).c_str(), &above, &exists, &err)) << err;
  // dir is one level below the root, so its chain is exactly one id longer.
  ASSERT_EQ(plain.size(), above.size() + 1);
  EXPECT_TRUE(std::equal(above.begin(), above.end(), plain.begin() + 1)) << "the parent is not next in the chain";
  // A path yet to be made starts at its nearest existing ancestor.
  ASSERT_TRUE(paths->ancestry(arg(tree / "dir" / "new" / "deeper").c_str(), &unborn, &exists, &err)) << err;
  EXPECT_FALSE(exists);
  EXPECT_EQ(unborn, plain);
}

}  // namespace
}  // namespace mirt
