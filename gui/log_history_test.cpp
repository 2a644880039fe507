#include "log_history.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace mirtgui {
namespace {

const DirectoryPair kPair{"C:\\src", "D:\\bak"};

std::string entry_of(const std::string& when, const std::string& log, const std::string& outcome) {
  return history_entry(when, kPair, log, outcome);
}

TEST(HistoryEntry, HoldsTheDateTheFoldersTheLogAndTheOutcome) {
  EXPECT_EQ(entry_of("2026-12-17 14:02", "C:\\src\\a -> D:\\bak\\a\r\nmirt exit status 0\r\n",
                     "Finished 14:02: 1 file copied, 0 entries removed"),
            "==== run 2026-12-17 14:02: C:\\src -> D:\\bak\r\n"
            "C:\\src\\a -> D:\\bak\\a\r\nmirt exit status 0\r\n"
            "==== Finished 14:02: 1 file copied, 0 entries removed\r\n");
  // A log cut short, or none, still leaves whole lines.
  EXPECT_EQ(entry_of("2026-12-17 14:03", "half a li", "Ended without an exit status: View Log"),
            "==== run 2026-12-17 14:03: C:\\src -> D:\\bak\r\nhalf a li\r\n"
            "==== Ended without an exit status: View Log\r\n");
  EXPECT_EQ(entry_of("2026-12-17 14:04", "", "x"), "==== run 2026-12-17 14:04: C:\\src -> D:\\bak\r\n==== x\r\n");
}

TEST(AppendedHistory, DropsTheOldestRunsPastTheLimit) {
  const std::string one = entry_of("2026-12-01 10:00", "one\r\n", "first");
  const std::string two = entry_of("2026-12-02 10:00", "two\r\n", "second");
  const std::string three = entry_of("2026-12-03 10:00", "three\r\n", "third");
  struct Case {
    const char* name;
    std::string history;
    std::uint64_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"first run", "", 1000, three},
      {"room for all", one + two, 1000, one + two + three},
      {"exactly full", one + two, one.size() + two.size() + three.size(), one + two + three},
      {"one byte over", one + two, one.size() + two.size() + three.size() - 1, two + three},
      {"room for the new run only", one + two, three.size() + 1, three},
      // What was read from the middle of the file starts inside an entry.
      {"a cut start", one.substr(5) + two, 1000, two + three},
  };
  for (const Case& c : cases) EXPECT_EQ(appended_history(c.history, three, c.limit), c.expected) << c.name;
}

TEST(AppendedHistory, ARunLongerThanTheLimitKeepsItsHeadItsStartAndItsEnd) {
  std::string log;
  for (int i = 0; i < 1000; ++i) log += "C:\\src\\f" + std::to_string(i) + " -> D:\\bak\\f" + std::to_string(i) + "\r\n";
  log += "mirt: copied 1000 files (1000 bytes), removed 0 entries, 0 failed, in 1.0 s\r\nmirt exit status 0\r\n";
  const std::string entry = entry_of("2026-12-17 14:02", log, "Finished 14:02: 1,000 files copied, 0 entries removed");
  const std::string kept = appended_history(entry_of("2026-12-16 09:00", "old\r\n", "old"), entry, 2000);
  EXPECT_LE(kept.size(), 2000u);
  EXPECT_TRUE(kept.starts_with("==== run 2026-12-17 14:02: C:\\src -> D:\\bak\r\nC:\\src\\f0 -> D:\\bak\\f0\r\n"))
      << kept;
  EXPECT_NE(kept.find("\r\n==== " + std::to_string(entry.size()) + " bytes of this run's log, not all kept\r\n"),
            std::string::npos)
      << kept;
  EXPECT_TRUE(kept.ends_with("\r\nmirt exit status 0\r\n==== Finished 14:02: 1,000 files copied, 0 entries removed\r\n"))
      << kept;
  EXPECT_EQ(kept.find("old"), std::string::npos);
  // Whole lines only, on both sides of the cut.
  for (std::size_t at = kept.find('\n'); at + 1 < kept.size(); at = kept.find('\n', at + 1)) {
    const char next = kept[at + 1];
    EXPECT_TRUE(next == 'C' || next == '=' || next == 'm') << kept.substr(at, 40);
  }
  EXPECT_EQ(last_run_text(kept), "Last run 2026-12-17: Finished 14:02: 1,000 files copied, 0 entries removed");
}

TEST(LastRunText, IsTheLastEntrysDateAndOutcome) {
  const std::string one = entry_of("2026-12-01 10:00", "a -> b\r\n", "Finished 10:00: 1 file copied, 0 entries removed");
  const std::string two = entry_of("2026-12-02 11:30", "mirt exit status 1\r\n", "Finished with 1 failure: View Log");
  EXPECT_EQ(last_run_text(one), "Last run 2026-12-01: Finished 10:00: 1 file copied, 0 entries removed");
  EXPECT_EQ(last_run_text(one + two), "Last run 2026-12-02: Finished with 1 failure: View Log");
  EXPECT_EQ(last_run_text(""), std::nullopt);
  EXPECT_EQ(last_run_text("some other file\r\n"), std::nullopt);
  // A head without its end line, as a history cut by a full disk leaves it.
  EXPECT_EQ(last_run_text(one + "==== run 2026-12-03 08:00: C:\\src -> D:\\bak\r\n"), std::nullopt);
  EXPECT_EQ(last_run_text(one + "==== run 2026-12-03 08:00: C:\\src -> D:\\bak\r\nhalf"), std::nullopt);
}

TEST(RecordRun, AppendsToTheFileAndKeepsItWithinTheLimit) {
  testing::FakeFileSystem fs;
  EXPECT_EQ(last_recorded_run(fs), std::nullopt);
  const std::string log(100 * 1024, 'x');
  for (int run = 0; run < 25; ++run) {
    ASSERT_EQ(record_run(fs, "2026-12-" + std::to_string(run + 1) + " 10:00", kPair, log + "\r\n",
                         "outcome " + std::to_string(run)),
              0u);
    ASSERT_LE(fs.contents[kHistoryName].size(), kHistoryLimit) << run;
  }
  const std::string& history = fs.contents[kHistoryName];
  EXPECT_TRUE(history.starts_with(kEntryHead)) << history.substr(0, 60);
  EXPECT_EQ(last_recorded_run(fs), "Last run 2026-12-25: outcome 24");
  EXPECT_NE(history.find("outcome 16\r\n"), std::string::npos);
  EXPECT_EQ(history.find("outcome 14\r\n"), std::string::npos) << "past the limit, the oldest runs go";

  fs.unwritable.insert(kHistoryName);
  EXPECT_EQ(record_run(fs, "2026-12-26 10:00", kPair, "", "x"), 5u);
}

// The history is the window's file, in its own code page: backup.bat's log
// goes in without its UTF-8 mark; a log without one (a launcher of the
// user's own) goes in byte for byte.
TEST(RecordRun, TakesTheLogWithoutItsUtf8Mark) {
  struct Case {
    const char* name;
    std::string log, kept;
  };
  const Case cases[] = {
      {"marked", "\xEF\xBB\xBFrm file: D:\\bak\\x \r\nmirt exit status 0\r\n",
       "rm file: D:\\bak\\x \r\nmirt exit status 0\r\n"},
      {"unmarked", "rm file: D:\\bak\\caf\xe9 \r\n", "rm file: D:\\bak\\caf\xe9 \r\n"},
      {"only the mark", "\xEF\xBB\xBF", ""},
  };
  for (const Case& c : cases) {
    testing::FakeFileSystem fs;
    ASSERT_EQ(record_run(fs, "2026-12-17 14:02", kPair, c.log, "done"), 0u) << c.name;
    EXPECT_EQ(fs.contents[kHistoryName], entry_of("2026-12-17 14:02", c.kept, "done")) << c.name;
  }
}

}  // namespace
}  // namespace mirtgui
