// The engine carries the program icon it shares with the window and a
// version record from the project's one version number.

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "program_icon.h"
#include "support/process.h"
#include "version.h"

namespace mirt::test {
namespace {

// Loading the engine only as a data file and image resource maps it without running its entry
// point, so its resources can be looked up without starting it; the icon group is found by the
// same IDI_PROGRAM id the window uses.
TEST(EngineResources, CarriesTheProgramIcon) {
  const std::wstring program = win32::widen(engine_program());
  HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(IDI_PROGRAM), MAKEINTRESOURCEW(14)), nullptr)  // RT_GROUP_ICON
      << "no icon group " << IDI_PROGRAM;
  FreeLibrary(image);
}

// The fixed record packs major into the high word of dwFileVersionMS, minor into its low word and
// patch into the high word of dwFileVersionLS, so 1.2.3 gives MS 0x00010002 and LS 0x0003xxxx; the
// low word of LS is not checked.
TEST(EngineResources, VersionRecordIsTheProjectVersion) {
  const std::wstring program = win32::widen(engine_program());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), MIRT_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), MIRT_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), MIRT_VERSION_PATCH);
  wchar_t* text = nullptr;
  // FileVersion is read from the one string block this path names; a record kept under any other
  // block fails here.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\041904E3\\FileVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_EQ(win32::to_utf8(text), MIRT_VERSION_TEXT);
}

}  // namespace
}  // namespace mirt::test
