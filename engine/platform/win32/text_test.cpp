// Conversions and the path form the wide file functions are given.

#include "platform/win32/text.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "platform/win32/system_error.h"

namespace mirt::win32 {
namespace {

TEST(Text, Utf8RoundTripsEveryPlane) {
  const std::wstring wide = L"a\u00E9\u65E5\U0001D11E";
  EXPECT_EQ(to_utf8(wide), "a\xC3\xA9\xE6\x97\xA5\xF0\x9D\x84\x9E");
  EXPECT_EQ(widen(to_utf8(wide)), wide);
}

// The system's own upper case, which its paths compare names by, folds the
// letters a stick folds: twins in a case-sensitive folder are told by it.
TEST(Text, FoldedAsTheSystemComparesNamesBeyondAscii) {
  const std::wstring_view alike[][2] = {{L"Readme.txt", L"README.txt"},
                                        {L"\u00E9.txt", L"\u00C9.txt"},
                                        {L"\u03C3", L"\u03A3"},
                                        {L"\u03AC", L"\u0386"},
                                        {L"\u0434\u043E\u043C", L"\u0414\u041E\u041C"}};
  for (const auto& pair : alike) EXPECT_EQ(folded(pair[0]), folded(pair[1])) << to_utf8(pair[0]);
  EXPECT_NE(folded(L"\u00E9"), folded(L"e"));
}

TEST(FilePath, AShortPathIsLeftAsItIs) {
  EXPECT_EQ(file_path(std::wstring_view(L"rel\\a.txt")), L"rel\\a.txt");
  EXPECT_EQ(file_path(std::wstring_view(L"C:\\a/b")), L"C:\\a/b");
}

TEST(FilePath, ALongPathGetsTheExtendedForm) {
  const std::wstring tail(300, L'x');
  EXPECT_EQ(file_path(L"C:\\d/" + tail), L"\\\\?\\C:\\d\\" + tail);
  EXPECT_EQ(file_path(L"\\\\server\\share\\" + tail), L"\\\\?\\UNC\\server\\share\\" + tail);
  EXPECT_EQ(file_path(L"\\\\?\\C:\\" + tail), L"\\\\?\\C:\\" + tail);
}

TEST(FilePath, ALongRelativePathIsMadeAbsolute) {
  wchar_t current[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  std::wstring base(current, length);
  if (base.back() != L'\\') base += L'\\';
  const std::wstring tail(300, L'y');
  EXPECT_EQ(file_path(tail), L"\\\\?\\" + base + tail);
}

TEST(SystemError, NamesTheCallThePathAndTheSystemsReason) {
  const std::string message = system_error("DeleteFile", "C:\\x", ERROR_ACCESS_DENIED);
  ASSERT_EQ(message.rfind("DeleteFile(C:\\x): ", 0), 0u) << message;
  const std::string reason = message.substr(std::string("DeleteFile(C:\\x): ").size());
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << message;
  EXPECT_NE(reason.back(), '.') << message;
  EXPECT_NE(reason, "error 5");
}

TEST(SystemError, ACodeWithoutATextIsGivenByNumber) {
  EXPECT_EQ(system_error("Call", "p", 0x2FFFFFFF), "Call(p): error 805306367");
}

}  // namespace
}  // namespace mirt::win32
