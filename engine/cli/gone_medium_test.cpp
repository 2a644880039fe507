#include "cli/gone_medium.h"

#include <gtest/gtest.h>

#include <string>

#include "report.h"

namespace mirt {
namespace {

struct GoneCase {
  const char* whose;
  const char* failure;
  const char* reason;
  const char* line;
};

TEST(GoneLine, NamesTheEntryWhoseCallMetIt) {
  const char* const gone = "Transport endpoint is not connected";
  const GoneCase cases[] = {
      {"backup's", "open(/m/bak/a.txt): Transport endpoint is not connected", gone,
       "mirt: the backup's medium went away: /m/bak/a.txt: Transport endpoint is not connected; nothing more was "
       "copied or removed\n"},
      // A note after the reason, and a name holding the separator itself.
      {"backup's", "syncfs(/m/bak/x): y): Input/output error (the copies waiting for it were not put in place)",
       "Input/output error",
       "mirt: the backup's medium went away: /m/bak/x): y: Input/output error; nothing more was copied or "
       "removed\n"},
      {"source's", "lstat(/s/src/photo (1).jpg): Transport endpoint is not connected", gone,
       "mirt: the source's medium went away: /s/src/photo (1).jpg: Transport endpoint is not connected; nothing "
       "more was copied or removed\n"},
      // A failure in no call's form names the root.
      {"source's", "the copy stopped: Transport endpoint is not connected", gone,
       "mirt: the source's medium went away: /s/src: Transport endpoint is not connected; nothing more was copied "
       "or removed\n"},
  };
  for (const GoneCase& c : cases) {
    const std::string root = std::string(c.whose) == "backup's" ? "/m/bak" : "/s/src";
    EXPECT_EQ(gone_line(c.whose, c.failure, c.reason, root), c.line) << c.failure;
  }
}

TEST(GoneLine, AFailureThatEndsTheRunIsTheLastOneCounted) {
  Report report;
  report.end_run_on([](std::string_view failure) {
    return failure.find("gone") != std::string_view::npos ? std::string("mirt: gone\n") : std::string();
  });
  report.failure("open(/a): Permission denied");
  EXPECT_FALSE(report.ended());
  report.failure("open(/b): gone");
  EXPECT_TRUE(report.ended());
  report.failure("open(/c): gone");
  report.failure("open(/d): Permission denied");
  EXPECT_EQ(report.failures(), 2);
}

}  // namespace
}  // namespace mirt
