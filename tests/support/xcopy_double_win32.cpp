#include "support/xcopy_double.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt::test {

namespace {

// Wine runs a program of our own in place of its built-in xcopy only when
// the whole session was started with WINEDLLOVERRIDES="xcopy.exe=n,b".
bool wine_without_override() {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return false;
  const char* overrides = std::getenv("WINEDLLOVERRIDES");
  return !overrides || std::string_view(overrides).find("xcopy.exe=n") == std::string_view::npos;
}

// ctest installs the double once, before every test (the xcopy_double
// fixture), and tests run side by side: a program that copied it again
// would overwrite the xcopy another test's engine is starting. Only a
// program started by hand, in a prefix without the double, puts it there.
class InstallXcopyDouble : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(wine_without_override()) << "run under scripts/with-wine: WINEDLLOVERRIDES lacks xcopy.exe=n,b";
    const fs::path double_path = win32::widen(windows_path(MIRT_XCOPY_DOUBLE));
    if (read_file(system_xcopy()) != read_file(double_path)) install_xcopy_double();
  }
};

const testing::Environment* const kInstalled = testing::AddGlobalTestEnvironment(new InstallXcopyDouble);

}  // namespace

std::wstring system_xcopy() {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system, length) + L"\\xcopy.exe";
}

void install_xcopy_double() {
  const std::string double_path = windows_path(MIRT_XCOPY_DOUBLE);
  ASSERT_TRUE(CopyFileW(win32::widen(double_path).c_str(), system_xcopy().c_str(), FALSE))
      << win32::last_error("CopyFile", double_path);
}

namespace {

const Args kDirectorySwitches{"/I", "/F", "/E", "/C", "/Y", "/H", "/R", "/K", "/O", "/X", "/G"};
// No /E: with it xcopy also copies every same-named file of the source's subfolders.
const Args kFileSwitches{"/F", "/C", "/Y", "/H", "/R", "/K", "/O", "/X", "/G"};

}  // namespace

Args directory_copy(const fs::path& from, const fs::path& to) {
  Args args = kDirectorySwitches;
  args.insert(args.end(), {arg(from), arg(to)});
  return args;
}

Args file_copy(const fs::path& from, const fs::path& into) {
  Args args = kFileSwitches;
  args.insert(args.end(), {arg(from), arg(into) + "\\"});
  return args;
}

Args first_backup(const fs::path& from, const fs::path& to) {
  return {arg(from), arg(to), "/I", "/F", "/E", "/D", "/C", "/Y", "/H", "/R", "/K", "/O", "/X", "/G"};
}

XcopyLog::XcopyLog(const TempTree& tree) : file_(tree / "xcopy.log") {
  SetEnvironmentVariableW(L"MIRT_XCOPY_LOG", file_.c_str());
}

XcopyLog::~XcopyLog() { SetEnvironmentVariableW(L"MIRT_XCOPY_LOG", nullptr); }

std::vector<std::wstring> XcopyLog::raw_lines() const {
  std::vector<std::wstring> lines;
  std::istringstream text(read_file(fs::path(file_.wstring() + L".raw")));
  for (std::string line; std::getline(text, line);) lines.push_back(win32::widen(line));
  return lines;
}

std::vector<std::vector<std::string>> XcopyLog::runs() const {
  std::vector<std::vector<std::string>> runs;
  std::istringstream lines(read_file(file_));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> args;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) args.push_back(field);
    runs.push_back(args);
  }
  return runs;
}

}  // namespace mirt::test
