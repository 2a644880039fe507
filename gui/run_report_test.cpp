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
  EXPECT_EQ(parse_preview_summary(
                "preview: copy 0 files (0 bytes), remove 0 of 0 entries, overwrite 0 newer files"),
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
  bool asks;
};

TEST(NeedsConfirmation, NewerFilesOverwrittenOrMoreThanHalfRemoved) {
  const GuardCase cases[] = {
      {{10, 100, 0, 0, 0}, false},    // a first backup into a new destination
      {{10, 100, 5, 10, 0}, false},   // exactly half
      {{10, 100, 6, 10, 0}, true},    // more than half
      {{0, 0, 1, 1, 0}, true},
      {{1, 10, 0, 1000, 1}, true},    // one newer file overwritten
      {{0, 0, 0, 0, 0}, false},
  };
  for (const GuardCase& c : cases) {
    EXPECT_EQ(needs_confirmation(c.summary), c.asks)
        << c.summary.removed << " of " << c.summary.held << ", " << c.summary.overwritten_newer;
  }
}

TEST(ConfirmationText, NamesWhatWouldBeLostAndWhere) {
  EXPECT_EQ(confirmation_text({0, 0, 1204, 1530, 37}, "D:\\work"),
            "This run would delete 1,204 of 1,530 items and overwrite 37 newer files in D:\\work. "
            "Continue?");
  EXPECT_EQ(confirmation_text({0, 0, 0, 1, 1}, "D:\\w"),
            "This run would overwrite 1 newer file in D:\\w. Continue?");
  EXPECT_EQ(confirmation_text({0, 0, 1, 1, 0}, "D:\\w"),
            "This run would delete 1 of 1 item in D:\\w. Continue?");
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
      "mirt: copied 3 files (12 bytes), removed 2 entries, 2 failed, in 0.4 s\r\nmirt exit status 1\r\n";
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, log.size()}) {
    LogReader reader;
    for (std::size_t at = 0; at < log.size(); at += piece) reader.feed(log.substr(at, piece));
    EXPECT_EQ(reader.copied(), 3u) << piece;
    EXPECT_EQ(reader.removed(), 2u) << piece;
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

TEST(OutcomeText, SaysHowTheRunEnded) {
  LogReader clean;
  clean.feed("a -> b\r\nc -> d\r\nrm file: x \r\nmirt exit status 0\r\n");
  EXPECT_EQ(outcome_text(clean, "14:02"), "Finished 14:02: 2 copied, 1 removed");
  LogReader failed;
  failed.feed("mirt: 1 operation failed\r\nmirt exit status 1\r\n");
  EXPECT_EQ(outcome_text(failed, "14:02"), "Finished with 1 failure: View Log");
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
