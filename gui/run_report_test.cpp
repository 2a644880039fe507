#include "run_report.h"

#include <gtest/gtest.h>

namespace mirtgui {
namespace {

TEST(PreviewSummary, IsReadFromTheLastLine) {
  const std::string output =
      "C:\\src\\a.txt -> D:\\bak\\a.txt\r\nrm file: D:\\bak\\old.txt \r\n"
      "C:\\src\\b.txt -> D:\\bak\\b.txt (overwrites a newer file)\r\n"
      "preview: copy 1204 files (73400320 bytes), remove 3 of 1530 entries, overwrite 37 newer "
      "files\r\n";
  EXPECT_EQ(parse_preview_summary(output), (PreviewSummary{1204, 73400320, 3, 1530, 37}));
  EXPECT_EQ(parse_preview_summary("preview: copy 0 files (0 bytes), remove 0 of 0 entries, overwrite 0 newer files"),
            (PreviewSummary{}));
}

TEST(PreviewSummary, AnythingElseIsNoSummary) {
  for (const char* output : {
           "",
           "mirt: usage\n",
           "preview: copy 1 files (2 bytes), remove 3 of 4 entries, overwrite 5 newer files\nmore\n",
           "preview: copy 1 files (2 bytes), remove 3 of 4 entries, overwrite 5 newer files.",
           "preview: copy -1 files (2 bytes), remove 3 of 4 entries, overwrite 5 newer files",
           "preview: copy 1 files (2 bytes), remove 3 of 4 entries",
           "preview: copy 1,204 files (2 bytes), remove 3 of 4 entries, overwrite 5 newer files",
       }) {
    EXPECT_EQ(parse_preview_summary(output), std::nullopt) << output;
  }
}

struct GuardCase {
  PreviewSummary summary;
  bool asks;          // an ordinary run
  bool asks_careful;  // a restore of the last backup, or a first run into entries
};

TEST(NeedsConfirmation, NewerFilesOverwrittenOrMoreThanHalfRemovedOrAnyLossWhenCareful) {
  const GuardCase cases[] = {
      {{10, 100, 0, 0, 0}, false, false},                                      // a first backup into a new destination
      {{10, 100, 5, 10, 0}, false, true},                                      // exactly half
      {{10, 100, 6, 10, 0}, true, true},                                       // more than half
      {{0, 0, 1, 1, 0}, true, true},       {{1, 10, 0, 1000, 1}, true, true},  // one newer file overwritten
      {{1, 10, 1, 1000, 0}, false, true},                                      // one entry of many removed
      {{5, 10, 0, 1000, 0}, false, false},                                     // copies over older files only
      {{0, 0, 0, 0, 0}, false, false},
  };
  for (const GuardCase& c : cases) {
    EXPECT_EQ(needs_confirmation(c.summary, false), c.asks)
        << c.summary.removed << " of " << c.summary.held << ", " << c.summary.overwritten_newer;
    EXPECT_EQ(needs_confirmation(c.summary, true), c.asks_careful)
        << c.summary.removed << " of " << c.summary.held << ", " << c.summary.overwritten_newer;
  }
}

TEST(ConfirmationText, CountsEntriesAsTheStatusLineDoesAndSaysWhatFoldersHold) {
  EXPECT_EQ(confirmation_text({0, 0, 1204, 1530, 37}, 2, "D:\\work", false),
            "This run would remove 2 entries and overwrite 37 newer files in D:\\work. With what "
            "the removed folders hold, 1,204 of its 1,530 entries go. Continue?");
  EXPECT_EQ(confirmation_text({0, 0, 0, 1, 1}, 0, "D:\\w", false),
            "This run would overwrite 1 newer file in D:\\w. Continue?");
  EXPECT_EQ(confirmation_text({0, 0, 1, 1, 0}, 1, "D:\\w", false), "This run would remove 1 entry in D:\\w. Continue?");
}

TEST(ConfirmationText, SaysWhereAndForHowLongWhatGoesIsKeptWhereTheRunKeepsIt) {
  EXPECT_EQ(confirmation_text({0, 0, 1, 1, 0}, 1, "D:\\w", true),
            "This run would remove 1 entry in D:\\w. What it removes or overwrites is kept for 30 days in "
            "D:\\w\\.mirt-versions. Continue?");
  EXPECT_EQ(confirmation_text({0, 0, 0, 1, 1}, 0, "E:\\", true),
            "This run would overwrite 1 newer file in E:\\. What it removes or overwrites is kept for 30 days in "
            "E:\\.mirt-versions. Continue?");
}

TEST(WithThousands, GroupsByThree) {
  EXPECT_EQ(with_thousands(0), "0");
  EXPECT_EQ(with_thousands(999), "999");
  EXPECT_EQ(with_thousands(1000), "1,000");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
}

TEST(LogReader, CountsCopiesAndRemovalsAcrossPiecesOfAnyLength) {
  const std::string log =
      "Z:\\s\\a.txt -> Z:\\d\\a.txt\r\n1 File(s) copied\r\n"
      "Z:\\s\\sub\\b.txt -> Z:\\d\\sub\\b.txt\r\nZ:\\s\\c -> Z:\\d\\c\r\n2 File(s) copied\r\n"
      "rm dir: Z:\\d\\old \r\nrm file: Z:\\d\\x.txt \r\n"
      "mirt: 2 operations failed\r\n"
      "mirt: copied 3 files (12 bytes), removed 5 entries, 2 failed, in 0.4 s\r\nmirt exit status 1\r\n";
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, log.size()}) {
    LogReader reader;
    for (std::size_t at = 0; at < log.size(); at += piece) reader.feed(log.substr(at, piece));
    EXPECT_EQ(reader.copied(), 3u) << piece;
    EXPECT_EQ(reader.removed(), 2u) << piece;
    EXPECT_EQ(reader.entries_removed(), 5u) << "old held three entries; " << piece;
    EXPECT_EQ(reader.failures(), 2u) << piece;
    EXPECT_EQ(reader.exit_status(), 1) << piece;
  }
}

TEST(LogReader, AnUnfinishedLineDoesNotCountYet) {
  LogReader reader;
  reader.feed("Z:\\s\\a.txt -> Z:\\d\\a.txt");
  EXPECT_EQ(reader.copied(), 0u);
  reader.feed("\r\n");
  EXPECT_EQ(reader.copied(), 1u);
  reader.reset();
  EXPECT_EQ(reader.copied(), 0u);
}

TEST(LogReader, KeepsAPreviewsRemovalsThenItsCopiesUpToItsLimit) {
  LogReader plan(2);
  plan.feed(
      "Z:\\s\\a -> Z:\\d\\a\r\nrm dir: Z:\\d\\old \r\nZ:\\s\\b -> Z:\\d\\b\r\n"
      "Z:\\s\\c -> Z:\\d\\c\r\nrm file: Z:\\d\\x \r\nrm file: Z:\\d\\y \r\n"
      "preview: copy 3 files (3 bytes), remove 9 of 9 entries, overwrite 0 newer files\r\n");
  EXPECT_EQ(plan.listed(),
            (std::vector<std::string>{"rm dir: Z:\\d\\old ", "rm file: Z:\\d\\x ", "... and 1 more removal",
                                      "Z:\\s\\a -> Z:\\d\\a", "Z:\\s\\b -> Z:\\d\\b", "... and 1 more copy"}));
  LogReader log;
  log.feed("Z:\\s\\a -> Z:\\d\\a\r\n");
  EXPECT_EQ(log.listed(), (std::vector<std::string>{"... and 1 more copy"})) << "a run's log keeps no lines";
  plan.reset();
  EXPECT_EQ(plan.listed(), std::vector<std::string>{});
  plan.feed("rm file: z \r\n");
  EXPECT_EQ(plan.listed(), std::vector<std::string>{"rm file: z "}) << "the limit survives a reset";
}

// backup.bat's log starts with the UTF-8 mark: the line behind it counts as
// any other, however the growing log comes in pieces; further on the same
// bytes are part of a line.
TEST(LogReader, TheUtf8MarkAtTheStartIsNoPartOfTheFirstLine) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string log;
    std::uint64_t copied, removed;
    std::optional<int> status;
  };
  const Case cases[] = {
      {"a copy first", mark + "Z:\\s\\a -> Z:\\d\\a\r\n1 File(s) copied\r\nmirt exit status 0\r\n", 1, 0, 0},
      {"a removal first", mark + "rm file: Z:\\d\\x \r\nmirt exit status 0\r\n", 0, 1, 0},
      {"the status alone", mark + "mirt exit status 3\r\n", 0, 0, 3},
      {"a mark further on", "x\r\n" + mark + "rm file: Z:\\d\\x \r\n" + mark + "mirt exit status 0\r\n", 0, 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, c.log.size()}) {
      LogReader reader;
      for (std::size_t at = 0; at < c.log.size(); at += piece) reader.feed(c.log.substr(at, piece));
      EXPECT_EQ(reader.copied(), c.copied) << c.name << ", pieces of " << piece;
      EXPECT_EQ(reader.removed(), c.removed) << c.name << ", pieces of " << piece;
      EXPECT_EQ(reader.exit_status(), c.status) << c.name << ", pieces of " << piece;
    }
  }
  LogReader beside;
  beside.feed(mark + "mirt: another run (process 7) is working in D:\\bak; nothing was copied or removed\r\n");
  EXPECT_EQ(beside.other_run(), "another run (process 7) is working in D:\\bak");
  beside.reset();
  beside.feed("mirt exit status 2\r\n");
  EXPECT_EQ(beside.exit_status(), 2) << "after a reset the next line is a first line again";
}

TEST(OutcomeText, SaysHowTheRunEnded) {
  LogReader clean;
  clean.feed("a -> b\r\nc -> d\r\nrm file: x \r\nmirt exit status 0\r\n");
  EXPECT_EQ(outcome_text(clean, "14:02"), "Finished 14:02: 2 files copied, 1 entry removed");
  LogReader one;
  one.feed("a -> b\r\nrm dir: x \r\nrm file: y \r\nmirt exit status 0\r\n");
  EXPECT_EQ(outcome_text(one, "14:02"), "Finished 14:02: 1 file copied, 2 entries removed");
  // The engine's closing line counts what the removed folders held, as the preview does.
  for (const char* kept : {"", "kept 3 files newer than their source, "}) {
    LogReader closed;
    closed.feed(std::string("a -> b\r\nrm dir: x \r\nrm file: y \r\nmirt: copied 1 files (5 bytes), ") + kept +
                "removed 1204 entries, 0 failed, in 2.5 s\r\nmirt exit status 0\r\n");
    EXPECT_EQ(outcome_text(closed, "14:02"), "Finished 14:02: 1 file copied, 1,204 entries removed") << kept;
  }
  LogReader failed;
  failed.feed("mirt: 1 operation failed\r\nmirt exit status 1\r\n");
  EXPECT_EQ(outcome_text(failed, "14:02"), "Finished with 1 failure: View Log");
  LogReader beside;
  beside.feed(
      "mirt: another run (process 4711) is working in D:\\bak; nothing was copied or removed\r\n"
      "mirt exit status 1\r\n");
  EXPECT_EQ(beside.other_run(), "another run (process 4711) is working in D:\\bak");
  EXPECT_EQ(outcome_text(beside, "14:02"), "Not run: another run (process 4711) is working in D:\\bak");
  LogReader named;
  named.feed("Z:\\another run\\a -> Z:\\d\\a\r\nmirt: another run of words\r\nmirt exit status 1\r\n");
  EXPECT_EQ(named.other_run(), "") << "only the engine's refusal counts";
  EXPECT_EQ(outcome_text(named, "14:02"), "Finished with failures: View Log");
  LogReader refused;
  refused.feed("mirt: usage\r\nmirt exit status 255\r\n");
  EXPECT_EQ(outcome_text(refused, "14:02"), "Not run: mirt exit status 255: View Log");
  EXPECT_EQ(outcome_text(LogReader(), "14:02"), "Ended without an exit status: View Log");
}

TEST(ProgressText, CountsAgainstThePreviewsTotal) {
  EXPECT_EQ(progress_text(120, 1204), "Copying: 120 of 1,204 files");
  EXPECT_EQ(progress_text(0, 1), "Copying: 0 of 1 file");
}

}  // namespace
}  // namespace mirtgui
