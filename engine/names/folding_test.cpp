// Names as each folding compares them, against letters whose cases media
// were seen to fold (exFAT: é/É, Greek, Cyrillic) and bytes that are no
// letters at all.

#include "names/folding.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

struct FoldingCase {
  const char* a;
  const char* b;
  bool same_exact, same_ascii, same_unicode;
};

const FoldingCase kFoldingCases[] = {
    {"Readme.txt", "README.txt", false, true, true},
    {"same", "same", true, true, true},
    {"\xC3\xA9.txt", "\xC3\x89.txt", false, false, true},                          // é É
    {"\xCF\x83", "\xCE\xA3", false, false, true},                                  // σ Σ
    {"\xCF\x82", "\xCE\xA3", false, false, true},                                  // final ς Σ
    {"\xCE\xAC", "\xCE\x86", false, false, true},                                  // ά Ά
    {"\xD0\xB4\xD0\xBE\xD0\xBC", "\xD0\x94\xD0\x9E\xD0\x9C", false, false, true},  // дом ДОМ
    {"\xC3\xA9", "e", false, false, false},                                        // é is no e
    {"\xC3\x9F", "SS", false, false, false},                                       // ß has no one-letter upper case
    {"\xF0\x9D\x90\x80", "\xF0\x9D\x90\x9A", false, false, false},                 // beyond the plane: never folded
    {"a\xFF", "A\xFF", false, true, true},                                         // a stray byte stands for itself
    {"\xFF", "\xFE", false, false, false},
    {"Foo/", "foo/", false, true, true},
};

TEST(NameFolding, EachFoldingTellsNamesApartAsItsMediaDo) {
  for (const FoldingCase& c : kFoldingCases) {
    EXPECT_EQ(same_folded(c.a, c.b, NameFolding::exact), c.same_exact) << c.a << " " << c.b;
    EXPECT_EQ(same_folded(c.a, c.b, NameFolding::ascii), c.same_ascii) << c.a << " " << c.b;
    EXPECT_EQ(same_folded(c.a, c.b, NameFolding::unicode), c.same_unicode) << c.a << " " << c.b;
  }
}

TEST(NameFolding, TheFoldedFormIsTheUpperCaseOfWhatIsFolded) {
  EXPECT_EQ(folded("\xC3\xA9t\xC3\xA9.txt", NameFolding::unicode), "\xC3\x89T\xC3\x89.TXT");
  EXPECT_EQ(folded("\xC3\xA9t\xC3\xA9.txt", NameFolding::ascii), "\xC3\xA9T\xC3\xA9.TXT");
  EXPECT_EQ(folded("Mixed", NameFolding::exact), "Mixed");
}

TEST(NameFolding, TheOtherCaseIsASpellingTheFoldingTakesForTheSameName) {
  const char* names[] = {"probe.tmp", "\xC3\xA9", "\xCE\xA3\xCF\x83", "\xD0\x94x", "MiXeD"};
  for (const char* name : names) {
    for (const NameFolding folding : {NameFolding::ascii, NameFolding::unicode}) {
      const std::string other = other_case(name, folding);
      EXPECT_TRUE(same_folded(name, other, folding)) << name;
      EXPECT_FALSE(same_folded(name, other, NameFolding::exact) && folding == NameFolding::unicode) << name;
    }
  }
  EXPECT_EQ(other_case("\xC3\xA9x", NameFolding::ascii), "\xC3\xA9X");
  EXPECT_EQ(other_case("\xC3\xA9x", NameFolding::unicode), "\xC3\x89X");
  EXPECT_EQ(other_case("123.-", NameFolding::unicode), "123.-");
}

}  // namespace
}  // namespace mirt
