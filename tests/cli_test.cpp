// The engine's command line as a user meets it: usage text, argument errors,
// quote groups, destination creation and the refusals that protect a backup.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

// Rewrites each '\n' as kLineEnd and copies every other character unchanged, so the expected text
// matches the engine's output byte for byte on whatever line end the platform uses.
std::string with_line_ends(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += kLineEnd;
    else out += c;
  }
  return out;
}

// Compared whole against standard output, trailing spaces and doubled backslashes included, so any
// change to the engine's spacing or wording fails every UsageTest case.
const std::string kUsage = with_line_ends(
    "                                    \n"
    "       *** QUIET TREE COPIER (beta-version)*** \n"
    "    ver. 1.01                                   \n"
    "    usage: mirt.exe from_dir to_dir [restore]   \n"
    "                                                \n"
    "    rewrite all files: xcopy.exe from_dir to_dir /F/E/C/Y/H/R/K/O/X/G   \n"
    "                                                \n"
    "      example:                                  \n"
    "        make first backup:  mirt c:\\src d:\\src         \n"
    "        make next  backup:  mirt c:\\src d:\\src restore \n"
    "        restore:            mirt d:\\src c:\\src restore\n");


// The args are names relative to the fixture's tree; PrintTo shows only the name, so a failing
// case is reported by its label and not by its whole vector.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, PrintsUsageAndCreatesNothing) {
  TempTree tree;
  std::vector<std::string> args;
  // Each non-empty name becomes a path under the temporary tree, while an empty entry is passed on
  // as an empty argument.
  for (const std::string& a : GetParam().args) args.push_back(a.empty() ? a : arg(tree / a));
  const ProcessResult result = mirt(args);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, kUsage);
  EXPECT_EQ(result.err, "");
  // None of the named paths may exist afterwards: a wrong argument count must be refused before
  // any destination is made.
  for (const std::string& a : GetParam().args)
    if (!a.empty()) {
      EXPECT_FALSE(fs::exists(tree / a)) << a;
    }
}

// Zero, one, four and nine arguments after the program each end in the same usage text and status
// 255; the nine-argument case gets no separate message.
INSTANTIATE_TEST_SUITE_P(
    WrongCounts, UsageTest,
    testing::Values(UsageCase{"none", {}}, UsageCase{"one_directory", {"a"}},
                    UsageCase{"four_after_the_program", {"a", "b", "restore", "d"}},
                    UsageCase{"more_than_the_table_holds", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}}),
    case_name<UsageCase>);

TEST(OptionWord, IsCaseSensitiveAndTheDestinationIsCreatedFirst) {
  TempTree tree;
  fs::create_directories(tree / "src");
  // "Restore" differs from the option word only in case and is refused with "error in  arg" (two
  // spaces), yet new/deep/b is already made, so directory creation comes before the option word is
  // checked.
  const ProcessResult result = mirt({arg(tree / "src"), arg(tree / "new" / "deep" / "b"), "Restore"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "error in  arg");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fs::is_directory(tree / "new" / "deep" / "b"));
}

TEST(Destination, MissingParentsAreCreatedBeforeTheCopy) {
  TempTree tree;
  write_file(tree / "src" / "a.txt", "a");
  const ProcessResult result = mirt({arg(tree / "src"), arg(tree / "new" / "deep" / "dir")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(tree / "new" / "deep" / "dir" / "a.txt"), "a");
}

TEST(Destination, TrailingSeparatorIsAccepted) {
  TempTree tree;
  write_file(tree / "src" / "a.txt", "a");
  // Yields for example ".../new/dir/" on POSIX; the copy must still land in new/dir and not in a
  // further nested directory.
  const ProcessResult result = mirt({arg(tree / "src"), arg(tree / "new" / "dir") + static_cast<char>(fs::path::preferred_separator)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(tree / "new" / "dir" / "a.txt"), "a");
}

TEST(Destination, DotStepsAreTakenBeforeAnythingIsMade) {
  TempTree tree;
  write_file(tree / "src" / "a.txt", "a");
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  // Both modes run in turn on the same tree; for "" the check on *mode adds no option word, so the
  // second pass runs over a d already made by the first.
  for (const char* mode : {"", "restore"}) {
    // The destination "stray/../d" must be reduced to "d" before anything is created, or "stray"
    // would be left behind as an empty directory.
    std::vector<std::string> args{arg(tree / "src"), arg(tree / "stray") + separator + ".." + separator + "d"};
    if (*mode) args.push_back(mode);
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 0) << mode << "\n" << result.err;
    EXPECT_FALSE(fs::exists(tree / "stray")) << mode;
    EXPECT_EQ(read_file(tree / "d" / "a.txt"), "a") << mode;
  }
}

// Quote groups only arise for arguments that arrive beginning with a literal
// double quote: the pieces are joined with nothing between them.
TEST(QuoteGroups, PiecesAreJoinedWithoutASeparator) {
  TempTree tree;
  write_file(tree / "MyDocs" / "f.txt", "f");
  // The opening quote is dropped and the closing quote ends the group: "\"<tree>/My" and "Docs\""
  // give <tree>/MyDocs, with no space between the pieces.
  const ProcessResult result = mirt({"\"" + arg(tree / "My"), "Docs\"", arg(tree / "bak")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(tree / "bak" / "f.txt"), "f");
}

// Windows names cannot hold a double quote: there the joined path is refused
// by name, which shows the join as plainly as a copy does.
TEST(QuoteGroups, TheOpeningArgumentsOwnClosingQuoteDoesNotCloseIt) {
  TempTree tree;
  if (kQuotesInNames) write_file(tree / "ab\"cd" / "f.txt", "f");
  // A quote at the end of the opening piece stays as text, so the group runs on through "cd\"" and
  // the joined path is <tree>/ab"cd.
  const ProcessResult result = mirt({"\"" + arg(tree / "ab") + "\"", "cd\"", arg(tree / "bak")});
  if (kQuotesInNames) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(tree / "bak" / "f.txt"), "f");
  } else {
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err.rfind("mirt: from_dir cannot be listed: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(arg(tree / "ab") + "\"cd"), std::string::npos) << result.err;
  }
}

TEST(QuoteGroups, AGroupLeftOpenIsNotCountedSoTheFirstBackupRuns) {
  TempTree tree;
  write_file(tree / "src" / "f.txt", "f");
  // The group opened by "\"restore" is never closed, so it yields no argument and the run sees
  // only two directories.
  const ProcessResult result = mirt({arg(tree / "src"), arg(tree / "bak"), "\"restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(tree / "bak" / "f.txt"), "f");
}

struct RefusalCase {
  const char* name;
  std::string from, to;  // relative to the fixture; "" stays empty
  const char* message;   // the start of what standard error says
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// A refused run must leave an existing backup exactly as it was.
TEST_P(RefusalTest, RefusesAndLeavesTheBackupAlone) {
  TempTree tree;
  write_file(tree / "src" / "kept.txt", "source");
  write_file(tree / "file.txt", "not a directory");
  write_file(tree / "bak" / "old.txt", "backup");
  write_file(tree / "bak" / "inner" / "x.txt", "x");
  const RefusalCase& c = GetParam();
  auto expand = [&](const std::string& p) {
    if (p == "") return std::string();
    // "#N" stands for a name of N 'x' characters under the tree: "#2100" passes the 4095 slot
    // limit but not the 2047 path limit, while "#4100" fails at the slot.
    if (p[0] == '#') return arg(tree / std::string(std::stoul(p.substr(1)), 'x'));
    return arg(tree / p);
  };
  // The whole tree is compared before and after, so an entry created, removed or changed anywhere
  // fails the case, not only the two files read back.
  const auto before = snapshot(tree.root());
  const ProcessResult result = mirt({expand(c.from), expand(c.to), "restore"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err.rfind(std::string("mirt: ") + c.message, 0), 0u) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(tree / "bak" / "old.txt"), "backup");
  EXPECT_EQ(read_file(tree / "src" / "kept.txt"), "source");
  EXPECT_EQ(snapshot(tree.root()), before) << "a refused run created or changed something";
}

// The last four cases check only the first word of the message; "src/a/b/c" does not exist yet and
// "src/../src" names the source itself, so containment is judged before anything is made.
INSTANTIATE_TEST_SUITE_P(
    Hazards, RefusalTest,
    testing::Values(RefusalCase{"missing_source", "gone", "bak", "from_dir cannot be listed"},
                    RefusalCase{"source_is_a_file", "file.txt", "bak", "from_dir cannot be listed"},
                    RefusalCase{"empty_source", "", "bak", "from_dir is empty"},
                    RefusalCase{"empty_destination", "src", "", "to_dir is empty"},
                    RefusalCase{"source_longer_than_a_path_buffer", "#2100", "bak", "from_dir is longer than 2047"},
                    RefusalCase{"argument_longer_than_a_slot", "#4100", "bak", "an argument is longer than 4095"},
                    RefusalCase{"destination_inside_the_source", "src", "src/inner", "to_dir"},
                    RefusalCase{"destination_yet_to_be_made_inside_the_source", "src", "src/a/b/c", "to_dir"},
                    RefusalCase{"the_same_directory", "src", "src/../src", "to_dir"},
                    RefusalCase{"source_inside_the_destination", "bak/inner", "bak", "from_dir"}),
    case_name<RefusalCase>);

}  // namespace
}  // namespace mirt::test
