#include "platform/window_code_page.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/text.h"

namespace mirtgui {
namespace {

// Which letters the ANSI code page holds depends on the system: its own
// table says what each should become, its byte or, when it lacks the
// letter, '?'.
TEST(FromUtf8, GivesEachLetterTheAnsiCodePagesByteOrAQuestionMark) {
  for (const wchar_t letter : {L'a', L'\u00e9', L'\u20ac', L'\u0416', L'\u03a9', L'\u65e5', L'\u0100'}) {
    char ansi[8] = {};
    BOOL lacking = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &letter, 1, ansi, sizeof ansi, nullptr, &lacking);
    const std::string expected = lacking ? "?" : std::string(ansi, static_cast<std::size_t>(n));
    EXPECT_EQ(from_utf8(mirt::win32::to_utf8(std::wstring(L"x") + letter + L"\r\n")), "x" + expected + "\r\n")
        << "U+" << std::hex << static_cast<unsigned>(letter);
  }
}

TEST(FromUtf8, NeverALookAlikeAndNoUtf8ShowsAsAQuestionMark) {
  // A with macron: a best fit would make it a plain A.
  EXPECT_NE(from_utf8("\xC4\x80"), "A");
  EXPECT_EQ(from_utf8(std::string("a\xFF") + "b"), "a?b");
  EXPECT_EQ(from_utf8(""), "");
}

}  // namespace
}  // namespace mirtgui
