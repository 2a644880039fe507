// What only the Windows engine does: xcopy's switch lists and argument
// order, CR LF on both streams, attributes, links, names outside the ANSI
// code page and paths past MAX_PATH.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/xcopy_double.h"

namespace mirt::test {
namespace {

using Args = std::vector<std::string>;

const Args kSwitchesAfterI{"/F", "/E", "/C", "/Y", "/H", "/R", "/K", "/O", "/X", "/G"};

Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class XcopyTest : public MirrorTest {
 protected:
  XcopyLog log{tree};
};

TEST_F(XcopyTest, FirstBackupPassesBothRootsThenItsSwitches) {
  write_file(src / "a.txt", "a");
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(log.runs(), (std::vector<Args>{{arg(src), arg(bak), "/F", "/E", "/D", "/C", "/Y", "/H", "/R", "/K",
                                            "/O", "/X", "/G"}}));
  EXPECT_EQ(read_file(bak / "a.txt"), "a");
}

TEST_F(XcopyTest, RestorePassesTheSwitchesFirstAndKeepsTheTrailingBackslash) {
  write_file(src / "sub" / "a.txt", "new");
  write_file(bak / "sub" / "a.txt", "old!");
  write_file(src / "new dir" / "n.txt", "n");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  // The listing gives "new dir" before "sub".
  EXPECT_EQ(log.runs(), (std::vector<Args>{concat(concat({"/I"}, kSwitchesAfterI), {arg(src / "new dir"), arg(bak / "new dir")}),
                                           concat(kSwitchesAfterI, {arg(src / "sub" / "a.txt"), arg(bak / "sub") + "\\"})}));
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

}  // namespace
}  // namespace mirt::test
