// What a medium can never hold decides which of a restore's absent entries
// say nothing: a name is judged byte by byte, as the medium would refuse it.

#include "rules/medium_limits.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

using Names = MediumLimits::Names;

TEST(MediumLimits, AnEntryIsHeldUnlessItsKindOrOneOfItsCharactersIsRefused) {
  const MediumLimits everything, exfat{false, false, false, Names::windows},
      fat{false, false, false, Names::windows_ascii};
  struct Case {
    const char* name;
    bool is_link;
    bool everything, exfat, fat;
  } cases[] = {
      {"notes.txt", false, true, true, true},
      {"latest", true, true, false, false},
      {"Meeting 10:30.txt", false, true, false, false},
      {"why?", false, true, false, false},
      {"a\\b", false, true, false, false},
      {"tab\there", false, true, false, false},
      {"caf\xc3\xa9.txt", false, true, true, false},
      {"trailing.", false, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(everything.could_hold(c.name, c.is_link), c.everything) << c.name;
    EXPECT_EQ(exfat.could_hold(c.name, c.is_link), c.exfat) << c.name;
    EXPECT_EQ(fat.could_hold(c.name, c.is_link), c.fat) << c.name;
  }
}

TEST(MediumLimits, WhatItKeepsIsSaidAsTheNoteSaysIt) {
  EXPECT_EQ(MediumLimits{}.lacks(), "");
  EXPECT_EQ((MediumLimits{false, true, true, Names::any}.lacks()), "no links");
  EXPECT_EQ((MediumLimits{true, true, true, Names::windows}.lacks()), "no names with any of \\:*?\"<>|");
  EXPECT_EQ((MediumLimits{false, false, false, Names::windows_ascii}.lacks()),
            "no links and no names with any of \\:*?\"<>| or beyond ASCII");
}

}  // namespace
}  // namespace mirt
