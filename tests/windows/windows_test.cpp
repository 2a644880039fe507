// What only the Windows engine does: xcopy's switch lists and argument
// order, CR LF on both streams, attributes, links, names outside the ANSI
// code page and paths past MAX_PATH.

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/text.h"
#include "support/command_line_readings.h"
#include "support/mirror_fixture.h"
#include "support/windows_entries.h"
#include "support/xcopy_double.h"

namespace mirt::test {
namespace {

constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// Every line feed of the text comes as CR LF.
bool all_line_ends_crlf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

class XcopyTest : public MirrorTest {
 protected:
  XcopyLog log{tree};
};

TEST_F(XcopyTest, FirstBackupPassesBothRootsThenItsSwitches) {
  write_file(src / "a.txt", "a");
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(log.runs(), std::vector<Args>{first_backup(src, bak)});
  EXPECT_EQ(read_file(bak / "a.txt"), "a");
}

// xcopy splits its own command line: its switches go bare, and a path with
// a space that ends with a backslash reads the same with and without
// backslash escapes.
TEST_F(XcopyTest, RestorePassesBareSwitchesFirstAndPathsEveryParserReadsAlike) {
  write_file(src / "sub dir" / "a.txt", "new");
  write_file(bak / "sub dir" / "a.txt", "old!");
  write_file(src / "new dir" / "n.txt", "n");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  // The listing gives "new dir" before "sub dir".
  EXPECT_EQ(log.runs(), (std::vector<Args>{directory_copy(src / "new dir", bak / "new dir"),
                                           file_copy(src / "sub dir" / "a.txt", bak / "sub dir")}));
  EXPECT_EQ(snapshot(src), snapshot(bak));
  const std::vector<std::wstring> lines = log.raw_lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::wstring& line : lines) {
    EXPECT_EQ(split_plain(line), split_escaping(line)) << win32::to_utf8(line);
    EXPECT_EQ(line.find(L"\"/"), std::wstring::npos) << win32::to_utf8(line);
    for (const wchar_t* bare : {L" /F ", L" /C ", L" /Y ", L" /G "})
      EXPECT_NE(line.find(bare), std::wstring::npos) << win32::to_utf8(line);
  }
}

// A run that ends with every copy done in full, through the double.
TEST_F(XcopyTest, RestoreMirrorsAWholeTreeThroughXcopy) {
  write_file(src / "top.txt", "t");
  write_file(src / "a" / "b" / "c.txt", "c");
  write_file(src / "a" / "same.txt", "s");
  fs::create_directories(src / "a" / "empty");
  write_file(bak / "a" / "same.txt", "s");
  fs::last_write_time(bak / "a" / "same.txt", fs::last_write_time(src / "a" / "same.txt"));
  write_file(bak / "stale" / "x.txt", "x");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm dir: " + arg(bak / "stale") + " "});
  // a\b and a\empty go whole; a\same.txt is the same file and is not copied.
  EXPECT_EQ(log.runs(), (std::vector<Args>{directory_copy(src / "a" / "b", bak / "a" / "b"),
                                           directory_copy(src / "a" / "empty", bak / "a" / "empty"),
                                           file_copy(src / "top.txt", bak)}));
}

// Users meet the engine's own folder in the Explorer only when they ask for hidden files.
TEST_F(MirrorTest, TheVersionsFolderIsMadeHiddenAndItsRunFolderIsNot) {
  const KeptDays keeping("30");
  write_file(src / "a.txt", "a");
  write_file(src / "b.txt", "b");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  fs::remove(src / "a.txt");
  const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
  ASSERT_EQ(run.status, 0) << run.err;
  const DWORD attributes = GetFileAttributesW((bak / ".mirt-versions").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  for (const auto& kept : fs::directory_iterator(bak / ".mirt-versions"))
    EXPECT_FALSE(GetFileAttributesW(kept.path().c_str()) & FILE_ATTRIBUTE_HIDDEN) << kept.path();
}

// A backup file held open without sharing cannot be replaced: the double
// fails as xcopy would, and the run counts it.
TEST_F(MirrorTest, AnXcopyRunThatFailsCountsAsAFailedOperation) {
  write_file(src / "n", "a file");
  write_file(bak / "n", "the old copy, held open");
  const HANDLE held = CreateFileW((bak / "n").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  CloseHandle(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("xcopy(" + arg(src / "n") + "): exit status ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find("exit status 0"), std::string::npos) << result.err;
}

TEST_F(MirrorTest, BothStreamsEndEachLineWithCrLf) {
  write_file(src / "keep.txt", "k");
  write_file(bak / "stale.txt", "s");
  const HeldOpen held(bak / "stale.txt");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_NE(result.out.find("rm file: " + arg(bak / "stale.txt") + " \r\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("1 File(s) copied\r\n"), std::string::npos) << result.out;
  EXPECT_TRUE(all_line_ends_crlf(result.out)) << result.out;
  EXPECT_NE(result.err.find("\r\nmirt: 1 operation failed\r\n"), std::string::npos) << result.err;
  EXPECT_TRUE(all_line_ends_crlf(result.err)) << result.err;
}

TEST_F(MirrorTest, AFileThatCannotBeDeletedStaysAndTheFailureCounts) {
  write_file(src / "keep.txt", "k");
  write_file(bak / "stale.txt", "s");
  add_attributes(bak / "stale.txt", FILE_ATTRIBUTE_READONLY);
  ProcessResult result;
  {
    const HeldOpen held(bak / "stale.txt");
    result = mirt({arg(src), arg(bak), "restore"});
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / "stale.txt") + " "});
  EXPECT_EQ(read_file(bak / "stale.txt"), "s");
  EXPECT_EQ(result.err.rfind("CreateFile(" + arg(bak / "stale.txt") + "): ", 0), 0u) << result.err;
  EXPECT_EQ(attributes(bak / "stale.txt") & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
      << "a file that stays keeps its attribute";
  EXPECT_EQ(read_file(bak / "keep.txt"), "k") << "the run stopped at the failure";
}

// A copy keeps the source's read-only attribute (/K), so a backup file
// whose source went away is often read-only; it is pruned all the same,
// also where a directory now stands in the source.
TEST_F(MirrorTest, AReadOnlyFileTheSourceLacksIsPruned) {
  write_file(src / "keep.txt", "k");
  write_file(src / "now a dir" / "inner.txt", "i");
  write_file(bak / "stale.txt", "s");
  write_file(bak / "now a dir", "was a file");
  add_attributes(bak / "stale.txt", FILE_ATTRIBUTE_READONLY);
  add_attributes(bak / "now a dir", FILE_ATTRIBUTE_READONLY);
  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err << first.out;
  EXPECT_EQ(removal_lines(first.out), (std::vector<std::string>{"rm file: " + arg(bak / "now a dir") + " ",
                                                                "rm file: " + arg(bak / "stale.txt") + " "}));
  EXPECT_FALSE(fs::exists(bak / "stale.txt"));
  EXPECT_EQ(snapshot(src), snapshot(bak));
  const ProcessResult second = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(second.status, 0) << second.err << second.out;
  EXPECT_EQ(removal_lines(second.out), std::vector<std::string>{});
}

TEST_F(MirrorTest, HiddenAndReadOnlyAttributesAreCopiedAndAReadOnlyCopyIsReplaced) {
  write_file(src / "hidden.txt", "h");
  write_file(src / "sub" / "read-only.txt", "old");
  add_attributes(src / "hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  add_attributes(src / "sub" / "read-only.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  EXPECT_EQ(attributes(bak / "hidden.txt") & kKept, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(attributes(bak / "sub" / "read-only.txt") & kKept, kKept);

  SetFileAttributesW((src / "sub" / "read-only.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  write_file(src / "sub" / "read-only.txt", "newer");
  add_attributes(src / "sub" / "read-only.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(read_file(bak / "sub" / "read-only.txt"), "newer");
  EXPECT_EQ(attributes(bak / "sub" / "read-only.txt") & kKept, kKept);
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

TEST_F(MirrorTest, ATreeRemovalTakesReadOnlyAndHiddenEntriesToo) {
  write_file(src / "keep.txt", "k");
  write_file(bak / "old" / "inner" / "read-only.txt", "r");
  write_file(bak / "old" / "hidden.txt", "h");
  add_attributes(bak / "old" / "inner" / "read-only.txt", FILE_ATTRIBUTE_READONLY);
  add_attributes(bak / "old" / "hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm dir: " + arg(bak / "old") + " "});
  EXPECT_FALSE(fs::exists(bak / "old"));
}

// Wine removes a Unix link's target instead of the link (its quirk, not
// Windows behaviour), so under Wine these tests can show that the engine
// never enters a link, not that the link itself goes. Each link points at a
// directory outside both trees that must come through untouched.
class DirectoryLinkTest : public MirrorTest {
 protected:
  DirectoryLinkTest() : outside(tree / "outside") { write_file(outside / "precious.txt", "p"); }
  fs::path outside;
};

TEST_F(DirectoryLinkTest, APrunedLinkIsNotEntered) {
  write_file(src / "keep.txt", "k");
  fs::create_directories(bak);
  const DirectoryLink link(bak / "link", outside);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / "link") + " "});
  EXPECT_EQ(read_file(outside / "precious.txt"), "p");
}

TEST_F(DirectoryLinkTest, ARemovedTreeDoesNotEnterTheLinksInIt) {
  write_file(src / "keep.txt", "k");
  fs::create_directories(bak / "old");
  const DirectoryLink link(bak / "old" / "link", outside);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm dir: " + arg(bak / "old") + " "});
  EXPECT_EQ(read_file(outside / "precious.txt"), "p");
}

// The link is removed as a link before the directory is copied in its
// place. Under Wine the removal hits the link's target instead, which it
// refuses while the target holds entries: then the failure is reported and
// nothing is copied, through the link or otherwise.
TEST_F(DirectoryLinkTest, NothingIsCopiedThroughALinkWhereTheSourceHasADirectory) {
  write_file(src / "d" / "new.txt", "n");
  fs::create_directories(bak);
  const DirectoryLink link(bak / "d", outside);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  const std::string removal = "rm file: " + arg(bak / "d") + " ";
  if (attributes(bak / "d") & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Tried before the copy, and again by the prune walk.
    EXPECT_EQ(removal_lines(result.out), (std::vector<std::string>{removal, removal}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("DeleteFile(" + arg(bak / "d") + "): ", 0), 0u) << result.err;
  } else {
    EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{removal});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(bak / "d" / "new.txt"), "n");
  }
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_EQ(read_file(outside / "precious.txt"), "p");
}

TEST_F(DirectoryLinkTest, ALinkInTheSourceIsCopiedAsTheDirectoryItShows) {
  fs::create_directories(src);
  const DirectoryLink link(src / "link", outside);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(read_file(bak / "link" / "precious.txt"), "p");
  EXPECT_FALSE(fs::exists(bak / "precious.txt")) << "the linked tree spilled into the destination";
}

// Names are used as the listing gives them, in UTF-16: squeezed through the
// ANSI code page both would read "a?.txt", and '?' is a wildcard.
TEST_F(XcopyTest, NamesOutsideTheAnsiCodePageAreMirroredIntact) {
  const fs::path kept = fs::path(L"a\u65E5.txt"), stale = fs::path(L"a\u672C.txt");
  const fs::path folder = fs::path(L"\u043F\u0430\u043F\u043A\u0430"), inner = fs::path(L"\u0444.txt");
  write_file(src / kept, "kept");
  write_file(src / folder / inner, "inner");
  write_file(bak / stale, "stale");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(read_file(bak / kept), "kept");
  EXPECT_EQ(read_file(bak / folder / inner), "inner");
  EXPECT_FALSE(fs::exists(bak / stale));
  EXPECT_EQ(removal_lines(result.out).size(), 1u) << result.out;
  EXPECT_EQ(log.runs(),
            (std::vector<Args>{file_copy(src / kept, bak), directory_copy(src / folder, bak / folder)}));
}

// Names that a command interpreter or an argument parser would trip on reach
// xcopy as one argument each, since no interpreter sees them: every one is
// copied in the first backup and pruned once the source loses it.
TEST_F(MirrorTest, NamesWithDashesSpacesAndShellCharactersAreMirroredAndPruned) {
  const std::vector<std::wstring> names{L"-rf", L"--help", L" leading space", L"two  spaces", L"a&b", L"100%",
                                        L"x^y", L"semi;colon,comma", L"'quoted'", L"(x)[y]{z}", L"~#=+@!",
                                        L"\u00FCber", L"\u65E5\u672C"};
  for (const std::wstring& name : names) {
    write_file(src / name, "file");
    write_file(src / (name + L" d") / name, "inside");
  }
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  EXPECT_EQ(snapshot(src), snapshot(bak));

  std::vector<std::string> expected;
  for (const auto& entry : fs::directory_iterator(src)) {
    const bool directory = entry.is_directory();
    // Messages are written in the code page of the console the run shares with
    // this test (the ANSI code page without one), where what it lacks shows as "?".
    const std::string shown = win32::to_code_page((bak / entry.path().filename()).wstring(), win32::output_code_page());
    expected.push_back((directory ? "rm dir: " : "rm file: ") + shown + " ");
  }
  for (const std::wstring& name : names) {
    fs::remove(src / name);
    fs::remove_all(src / (name + L" d"));
  }
  // An empty source is refused over a backup that holds entries.
  write_file(src / "kept.txt", "kept");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  std::vector<std::string> removed = removal_lines(result.out);
  std::sort(removed.begin(), removed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
}

// Trees the library's own removal cannot take away: names Windows paths
// cannot name, paths past MAX_PATH.
class OddNamesTest : public MirrorTest {
 protected:
  ~OddNamesTest() override {
    remove_long_tree(src);
    remove_long_tree(bak);
  }
};

// Names from another system that a Windows path would turn into another
// entry, a device, a stream or a pattern: each is left alone with a message,
// and the ordinary entries beside them are mirrored as usual.
TEST_F(OddNamesTest, NamesWindowsPathsCannotNameAreLeftAloneAndTheRestIsMirrored) {
  write_file(src / "b", "newer b");
  write_file(src / "keep.txt", "k");
  write_odd_file(src, L"c ", "not copied");
  write_file(bak / "b", "old b");
  write_file(bak / "stale.txt", "s");
  const std::vector<std::pair<std::wstring, std::string>> odd{
      {L"b ", "trailing space"}, {L"a.", "trailing dot"}, {L"nul", "device"}, {L"a?", "wildcard"}, {L"a:b", "stream"}};
  for (const auto& [name, content] : odd) write_odd_file(bak, name, content);

  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / "stale.txt") + " "});
  EXPECT_NE(result.err.find("FindNextFile(" + arg(src) + "\\c ): the name ends with a dot or a space"),
            std::string::npos)
      << result.err;
  for (const auto& [name, content] : odd)
    EXPECT_NE(result.err.find("FindNextFile(" + arg(bak) + "\\" + win32::to_utf8(name) + "): "), std::string::npos)
        << win32::to_utf8(name) << "\n" << result.err;
  EXPECT_NE(result.err.find("mirt: 6 operations failed"), std::string::npos) << result.err;

  EXPECT_EQ(names_in(bak), (std::set<std::wstring>{L"a.", L"a:b", L"a?", L"b", L"b ", L"keep.txt", L"nul"}));
  EXPECT_EQ(read_file(bak / "b"), "newer b");
  EXPECT_EQ(read_file(bak / "keep.txt"), "k");
  // Where Windows takes these names verbatim, their files are as they were.
  for (const auto& [name, content] : odd) {
    if (name.find_first_of(L"?:") != std::wstring::npos) continue;
    EXPECT_EQ(read_file(L"\\\\?\\" + bak.wstring() + L"\\" + name), content) << win32::to_utf8(name);
  }
}

// The verbatim form reaches past MAX_PATH where the plain one stops.
fs::path verbatim(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

// xcopy stops at a path longer than 254 characters, which the engine itself
// reaches past: a file that deep is refused by its name before xcopy sees
// it, the rest of its tree is mirrored, and the engine's own removals reach
// the deep entries. (The library's own directory walk stops at MAX_PATH; the
// \\?\ form takes it past.)
TEST_F(XcopyTest, PathsLongerThanXcopyTakesAreRefusedByNameAndTheRestIsMirrored) {
  fs::path deep;
  for (char c = 'a'; c <= 'g'; ++c) deep /= std::string(40, c);
  write_file(src / deep / "f.txt", "first");
  write_file(src / "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" / "near.txt", "n");
  ASSERT_GT(arg(src / deep / "f.txt").size(), 300u);
  const std::string refused = "xcopy(" + arg(bak / deep / "f.txt") +
                              "): the path is longer than the 254 characters xcopy can copy; not copied";

  const ProcessResult first = mirt({arg(src), arg(bak)});
  EXPECT_EQ(first.status, 1) << first.err << first.out;
  EXPECT_NE(first.err.find(refused), std::string::npos) << first.err;
  EXPECT_EQ(first.err.find("exit status"), std::string::npos) << "xcopy was handed a path it stops at:\n" << first.err;
  EXPECT_EQ(read_file(bak / "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" / "near.txt"), "n");
  EXPECT_NE(attributes(verbatim(bak / deep)), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes(verbatim(bak / deep / "f.txt")), INVALID_FILE_ATTRIBUTES);
  for (const Args& run : log.runs())
    for (const std::string& word : run) EXPECT_LE(word.size(), 254u) << word;

  write_file(verbatim(bak / deep / "stale.txt"), "s");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1) << result.err << result.out;
  EXPECT_NE(result.err.find(refused), std::string::npos) << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / deep / "stale.txt") + " "});
  EXPECT_EQ(attributes(verbatim(bak / deep / "stale.txt")), INVALID_FILE_ATTRIBUTES);
  remove_long_tree(src);
  remove_long_tree(bak);
}

// A file under root whose path, as the engine is given it, is `length`
// bytes long: directories of 200 letters, then a name for the rest.
fs::path file_at_length(const fs::path& root, std::size_t length, wchar_t letter) {
  fs::path path = root;
  while (length - arg(path).size() > 250) path /= std::wstring(200, L'd');
  return path / std::wstring(length - arg(path).size() - 1, letter);
}

// At the buffer's limit a file is walked to, and refused only for the
// length xcopy takes; one beyond the buffer is refused by the walk.
TEST_F(OddNamesTest, PathsAtTheBufferLimitAreWalkedToAndOneBeyondIsRefusedAlone) {
  const fs::path longest = file_at_length(src, 2047, L'f');
  const fs::path stale = bak / fs::relative(file_at_length(src, 2047, L'g'), src);
  const auto beyond = [](const fs::path& path) { return fs::path(path.wstring() + L"x"); };
  write_file(verbatim(longest), "fits");
  write_file(verbatim(beyond(longest)), "one too long");
  write_file(src / "plain.txt", "p");
  write_file(verbatim(stale), "stale");
  write_file(verbatim(beyond(stale)), "out of reach");
  ASSERT_EQ(arg(beyond(stale)).size(), 2048u);

  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("join(" + arg(beyond(longest)) + "): longer than 2047 characters"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("join(" + arg(beyond(stale)) + "): longer than 2047 characters"), std::string::npos) << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(stale) + " "});
  const fs::path copied = bak / fs::relative(longest, src);
  EXPECT_NE(result.err.find("xcopy(" + arg(copied) + "): the path is longer than the 254 characters"), std::string::npos)
      << result.err;
  EXPECT_EQ(attributes(verbatim(copied)), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes(verbatim(copied.parent_path())), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes(verbatim(beyond(copied))), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes(verbatim(stale)), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(read_file(verbatim(beyond(stale))), "out of reach");
  EXPECT_EQ(read_file(bak / "plain.txt"), "p");
}

// A program planted in the current directory under xcopy's name would run
// with the user's rights if xcopy were found by the usual search.
TEST_F(XcopyTest, AnXcopyInTheCurrentDirectoryIsNeverRun) {
  write_file(src / "f.txt", "f");
  const fs::path planted_dir = tree / "work";
  fs::create_directories(planted_dir);
  // The engine itself stands in for a planted program: run as xcopy it
  // would print its usage text and fail.
  ASSERT_TRUE(CopyFileW(win32::widen(engine_program()).c_str(), (planted_dir / "xcopy.exe").c_str(), FALSE));
  const ProcessResult result = mirt({arg(src), arg(bak)}, arg(planted_dir));
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(result.out.find("usage"), std::string::npos) << result.out;
  EXPECT_EQ(log.runs().size(), 1u);
  EXPECT_EQ(read_file(bak / "f.txt"), "f");
}

TEST_F(MirrorTest, AnXcopyThatCannotStartFailsTheCopyAndTheRunGoesOn) {
  write_file(src / "new.txt", "n");
  write_file(bak / "stale.txt", "s");
  // Not a program: starting it fails as a missing or broken xcopy would.
  write_file(system_xcopy(), "not a program");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  install_xcopy_double();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("CreateProcess(" + win32::to_utf8(system_xcopy()) + "): ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("(" + arg(src / "new.txt") + " not copied)"), std::string::npos) << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / "stale.txt") + " "});
  EXPECT_FALSE(fs::exists(bak / "stale.txt"));
}

}  // namespace
}  // namespace mirt::test
