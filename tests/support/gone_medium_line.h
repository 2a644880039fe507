#pragma once
// What a run that met its backup's or its source's medium gone away says on
// standard error: one line naming it, and nothing else but the run's own
// closing lines, with status 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {

// `whose` is "backup's" or "source's"; the line names `root` or an entry
// below it, and gives one of `reasons` where there are any.
inline void expect_one_gone_line(const ProcessResult& result, const std::string& whose, const fs::path& root,
                                 const std::vector<std::string>& reasons = {}) {
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string head = "mirt: the " + whose + " medium went away: ";
  std::vector<std::string> gone, others;
  for (const std::string& line : lines_of(result.err)) {
    if (line.rfind(head, 0) == 0)
      gone.push_back(line);
    else if (line.rfind("mirt: ", 0) != 0)
      others.push_back(line);
  }
  ASSERT_EQ(gone.size(), 1u) << result.err;
  EXPECT_EQ(gone[0].rfind(head + arg(root), 0), 0u) << gone[0];
  const std::string tail = "; nothing more was copied or removed";
  EXPECT_TRUE(gone[0].ends_with(tail)) << gone[0];
  const bool reason_given = std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
    return gone[0].ends_with(": " + reason + tail);
  });
  EXPECT_TRUE(reasons.empty() || reason_given) << gone[0];
  EXPECT_EQ(others, std::vector<std::string>{}) << result.err;
}

}  // namespace mirt::test
