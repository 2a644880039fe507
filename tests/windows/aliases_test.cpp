// Names that reach another entry in the backup: a short 8.3 name that is
// another file's there, and a name that differs from its neighbour only in
// letter case in a case-sensitive source. Neither is ever written through
// the other's name, nor merged with it in silence.

#include <windows.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/win32/text.h"
#include "support/mirror_fixture.h"
#include "support/windows_entries.h"
#include "support/xcopy_double.h"

namespace mirt::test {
namespace {

// Wine's disks are case-sensitive, as a share from a Linux server is, so
// both names are made there; the first listed is backed up.
TEST_F(MirrorTest, NamesDifferingOnlyInCaseAreNeverMerged) {
  write_odd_file(src, L"A.txt", "upper");
  write_odd_file(src, L"a.txt", "lower");
  ASSERT_EQ(names_in(src), (std::set<std::wstring>{L"A.txt", L"a.txt"}));
  for (const char* mode : {"", "restore"}) {
    Args args{arg(src), arg(bak)};
    if (*mode) args.push_back(mode);
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 1) << mode;
    const std::set<std::wstring> kept = names_in(bak);
    ASSERT_EQ(kept.size(), 1u) << mode;
    const std::wstring name = *kept.begin();
    EXPECT_EQ(read_file(bak / name), name == L"A.txt" ? "upper" : "lower") << mode;
    const std::string other = name == L"A.txt" ? "a.txt" : "A.txt";
    EXPECT_NE(result.err.find("(" + arg(src) + "\\" + other + "): another entry's name differs from it only in letter case"),
              std::string::npos)
        << mode << "\n" << result.err;
    EXPECT_NE(result.err.find("mirt: 1 operation failed"), std::string::npos) << mode << "\n" << result.err;
  }
}

TEST_F(MirrorTest, ASourceNameThatIsAShortNameInTheBackupIsRefused) {
  write_file(src / "longnamefile.txt", "long");
  ASSERT_EQ(mirt({arg(src), arg(bak), "restore"}).status, 0);
  wchar_t short_path[MAX_PATH];
  ASSERT_NE(GetShortPathNameW((bak / "longnamefile.txt").c_str(), short_path, MAX_PATH), 0u);
  const std::wstring alias = fs::path(short_path).filename().wstring();
  ASSERT_NE(alias, L"longnamefile.txt") << "this volume makes no short names";
  write_odd_file(src, alias, "short");
  ASSERT_EQ(names_in(src), (std::set<std::wstring>{L"longnamefile.txt", alias}));

  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("(" + arg(bak) + "\\" + win32::to_utf8(alias) +
                            "): the name is the short name of longnamefile.txt in the backup; not copied over it"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(read_file(bak / "longnamefile.txt"), "long");
  EXPECT_EQ(names_in(bak), std::set<std::wstring>{L"longnamefile.txt"});
}

}  // namespace
}  // namespace mirt::test
