// Where a volume cannot name an open handle's path, the path is still
// resolved as written, so such a drive never refuses a run.

#include "platform/win32/resolved_path.h"

#include <gtest/gtest.h>

namespace mirt::win32 {
namespace {

std::wstring current_directory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  return std::wstring(buffer, length);
}

TEST(ResolvedPath, FallsBackToTheFullPathWhereTheVolumeCannotNameTheHandle) {
  // No volume names a pipe: GetFinalPathNameByHandle refuses it, as some
  // RAM disks and network redirectors refuse their own files.
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_EQ(final_path(read_end), L"");
  std::wstring base = current_directory();
  if (base.back() != L'\\') base += L'\\';
  EXPECT_EQ(resolved_path(read_end, L"a\\.\\b\\..\\c\\"), base + L"a\\c");
  CloseHandle(read_end);
  CloseHandle(write_end);
}

TEST(ResolvedPath, OverlapIsByWholeNamesInEitherCase) {
  EXPECT_TRUE(overlap(L"C:\\Docs", L"c:\\docs\\sub"));
  EXPECT_TRUE(overlap(L"C:\\Docs\\sub", L"C:\\Docs"));
  EXPECT_TRUE(overlap(L"C:\\Docs", L"C:\\DOCS"));
  EXPECT_TRUE(overlap(L"C:\\", L"C:\\Docs"));
  EXPECT_FALSE(overlap(L"C:\\Docs", L"C:\\Docs2"));
  EXPECT_FALSE(overlap(L"", L"C:\\Docs"));
}

}  // namespace
}  // namespace mirt::win32
