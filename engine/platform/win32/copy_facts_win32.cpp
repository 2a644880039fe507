#include <windows.h>

#include <memory>

#include "platform/copy_facts.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt {

namespace {

bool is_absent(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

class Win32CopyQuestions : public CopyQuestions {
 public:
  bool copy_facts(const char* path, CopyFacts* facts, std::string* err) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    *facts = CopyFacts{};
    if (!GetFileAttributesExW(win32::file_path(path).c_str(), GetFileExInfoStandard, &data)) {
      const DWORD code = GetLastError();
      if (is_absent(code)) return true;
      *err = win32::system_error("GetFileAttributesEx", path, code);
      return false;
    }
    facts->exists = true;
    facts->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!facts->directory)
      facts->size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    facts->modified = static_cast<std::int64_t>(static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                                                data.ftLastWriteTime.dwLowDateTime);
    return true;
  }

  // Opened for reading with the sharing a copy asks for, and closed at once.
  bool readable_for_copy(const char* path, std::string* err) override {
    const HANDLE file = CreateFileW(win32::file_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      *err = win32::last_error("CreateFile", path);
      return false;
    }
    CloseHandle(file);
    return true;
  }

  // xcopy writes into any directory it can name, a linked one included.
  bool writable_directory(const char* dir, std::string* err) override {
    const DWORD attributes = GetFileAttributesW(win32::file_path(dir).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    *err = attributes == INVALID_FILE_ATTRIBUTES ? win32::last_error("GetFileAttributes", dir)
                                                 : std::string("GetFileAttributes(") + dir + "): not a directory";
    return false;
  }
};

}  // namespace

std::unique_ptr<CopyQuestions> make_copy_questions() { return std::make_unique<Win32CopyQuestions>(); }

}  // namespace mirt
