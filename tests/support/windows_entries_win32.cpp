#include "support/windows_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>

#include "platform/win32/text.h"
#include "support/process.h"

namespace mirt::test {

DWORD attributes(const fs::path& path) { return GetFileAttributesW(win32::file_path(path.wstring()).c_str()); }

void add_attributes(const fs::path& path, DWORD added) {
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes(path) | added)) << path;
}

std::string unix_name(const fs::path& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto convert = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* name = convert ? convert(path.c_str()) : nullptr;
  const std::string text = name ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

namespace {

// Wine reports a Unix child as ended before it has run: wait for its work.
template <typename Done>
void wait_for(Done done) {
  for (int waited = 0; !done() && waited < 1000; ++waited) Sleep(10);
}

}  // namespace

void remove_long_tree(const fs::path& root) {
  const std::string unix_root = unix_name(root);
  if (unix_root.empty()) {
    std::error_code ignored;
    fs::remove_all(L"\\\\?\\" + root.wstring(), ignored);
    return;
  }
  run_process({"/bin/rm", "-rf", unix_root});
  wait_for([&] { return attributes(root) == INVALID_FILE_ATTRIBUTES; });
}

void write_odd_file(const fs::path& dir, const std::wstring& name, const std::string& content) {
  const std::wstring verbatim = L"\\\\?\\" + fs::absolute(dir).wstring() + L"\\" + name;
  const HANDLE file =
      CreateFileW(verbatim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, content.size()) << verbatim;
    return;
  }
  const std::string unix_dir = unix_name(dir);
  ASSERT_FALSE(unix_dir.empty()) << "cannot make a file of that name here";
  const std::string unix_file = unix_dir + "/" + win32::to_utf8(name);
  ASSERT_EQ(run_process({"/bin/sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", content, unix_file}).status, 0);
  wait_for([&] { return names_in(dir).count(name) == 1; });
  ASSERT_EQ(names_in(dir).count(name), 1u) << unix_file;
}

std::set<std::wstring> names_in(const fs::path& dir) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((dir / L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

HeldOpen::HeldOpen(const fs::path& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {
  EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
}

HeldOpen::~HeldOpen() { CloseHandle(handle_); }

namespace {

bool listable(const fs::path& dir) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((dir / L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

}  // namespace

Unlistable::Unlistable(const fs::path& dir) : dir_(dir) { make(); }

void Unlistable::make() {
  ASSERT_EQ(run_process({"/bin/chmod", "000", unix_name(dir_)}).status, 0);
  wait_for([&] { return !listable(dir_); });
  ASSERT_FALSE(listable(dir_)) << dir_;
}

Unlistable::~Unlistable() {
  run_process({"/bin/chmod", "755", unix_name(dir_)});
  wait_for([&] { return listable(dir_); });
}

void dangling_link(const fs::path& link, const fs::path& missing_target) {
  const std::string unix_link = unix_name(link);
  ASSERT_FALSE(unix_link.empty()) << "not under Wine";
  const std::string unix_target =
      unix_name(missing_target.parent_path()) + "/" + win32::to_utf8(missing_target.filename().wstring());
  ASSERT_EQ(run_process({"/bin/ln", "-s", unix_target, unix_link}).status, 0);
  // Wine hides such a link from listings and lookups; a search for its
  // exact name ends with "no more files" instead of "not found".
  const auto made = [&] {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(link.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    return find != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND;
  };
  wait_for(made);
  ASSERT_TRUE(made()) << unix_link;
}

DirectoryLink::DirectoryLink(const fs::path& link, const fs::path& target) : link_(link) { make(target); }

// Wine cannot make a link through the Windows API (CreateSymbolicLinkW
// succeeds and makes nothing), but it starts Unix programs and shows a Unix
// link to a directory as a reparse point.
void DirectoryLink::make(const fs::path& target) {
  if (!CreateSymbolicLinkW(link_.c_str(), target.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      attributes(link_) == INVALID_FILE_ATTRIBUTES) {
    const std::string unix_target = unix_name(target), unix_link = unix_name(link_);
    ASSERT_FALSE(unix_link.empty()) << "cannot make a directory link here";
    ASSERT_EQ(run_process({"/bin/ln", "-s", unix_target, unix_link}).status, 0);
    wait_for([&] { return attributes(link_) != INVALID_FILE_ATTRIBUTES; });
  }
  const DWORD found = attributes(link_);
  ASSERT_NE(found, INVALID_FILE_ATTRIBUTES) << "no link made at " << link_;
  ASSERT_EQ(found & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
            static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
}

// Under Wine a Windows removal would hit the target, so Unix removes the link.
DirectoryLink::~DirectoryLink() {
  const std::string unix_link = unix_name(link_);
  if (unix_link.empty()) {
    RemoveDirectoryW(link_.c_str());
    return;
  }
  run_process({"/bin/rm", "-f", unix_link});
  wait_for([&] { return attributes(link_) == INVALID_FILE_ATTRIBUTES; });
}

MappedDrive::MappedDrive(wchar_t letter, const fs::path& dir) : letter_(letter), dir_(dir) { map(); }

void MappedDrive::map() {
  fs::create_directories(dir_);
  const std::string unix_dir = unix_name(dir_);
  const char* prefix = std::getenv("WINEPREFIX");
  if (!unix_dir.empty()) {
    ASSERT_NE(prefix, nullptr) << "no WINEPREFIX to map a drive in";
    unix_link_ = std::string(prefix) + "/dosdevices/" + static_cast<char>(towlower(letter_)) + ":";
    ASSERT_EQ(run_process({"/bin/ln", "-sfn", unix_dir, unix_link_}).status, 0);
    wait_for([&] { return attributes(root()) != INVALID_FILE_ATTRIBUTES; });
  } else {
    const wchar_t device[] = {letter_, L':', L'\0'};
    ASSERT_TRUE(DefineDosDeviceW(0, device, dir_.c_str())) << "cannot map " << static_cast<char>(letter_) << ":";
  }
  ASSERT_NE(attributes(root()), INVALID_FILE_ATTRIBUTES) << "drive " << static_cast<char>(letter_) << ": not mapped";
}

MappedDrive::~MappedDrive() { unplug(); }

void MappedDrive::unplug() {
  if (!plugged_) return;
  plugged_ = false;
  if (!unix_link_.empty()) {
    run_process({"/bin/rm", "-f", unix_link_});
    wait_for([&] { return attributes(root()) == INVALID_FILE_ATTRIBUTES; });
  } else {
    const wchar_t device[] = {letter_, L':', L'\0'};
    DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device, dir_.c_str());
  }
}

}  // namespace mirt::test
