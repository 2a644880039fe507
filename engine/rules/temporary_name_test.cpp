// Only the engine's own forms count as its leftovers: a user's file that
// merely looks like one is an entry of the backup like any other.

#include "rules/temporary_name.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

TEST(TemporaryName, TheEngineMakesNamesItRecognises) {
  EXPECT_TRUE(is_temporary_name(temporary_name(4242, 17)));
  EXPECT_TRUE(is_temporary_name(probe_name(4242, 1)));
  EXPECT_TRUE(is_temporary_name(probe_name(4242, 2, true)));
  EXPECT_EQ(probe_name(7, 3, true), ".mirt-7-probe3\xC3\xA9.tmp");
  EXPECT_EQ(temporary_name(7, 3), ".mirt-7-3.tmp");
}

TEST(TemporaryName, OtherNamesAreNotItsOwn) {
  for (const char* name : {".mirt-12-3.tmp~", "x.mirt-12-3.tmp", ".mirt--3.tmp", ".mirt-12-.tmp", ".mirt-12-3.TMP",
                           ".mirt-12-probe.tmp", ".mirt-a-3.tmp", ".mirt-12-3", ".mirt-12-3.tmp.tmp", ".mirt-versions",
                           ".mirt-12-3\xC3\xA9.tmp", ".mirt-12-probe3\xC3\x89.tmp", "notes.tmp"})
    EXPECT_FALSE(is_temporary_name(name)) << name;
}

}  // namespace
}  // namespace mirt
