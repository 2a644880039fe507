#pragma once
// Windows-only fixture entries: attributes and directory links.

#include <windows.h>

#include <set>
#include <string>

#include "support/temp_tree.h"

namespace mirt::test {

// Wine's own name for a Windows path; empty outside Wine.
std::string unix_name(const fs::path& path);

// INVALID_FILE_ATTRIBUTES when the entry is not there.
DWORD attributes(const fs::path& path);
void add_attributes(const fs::path& path, DWORD added);

// Makes a file whose name Windows paths cannot name faithfully (a trailing
// dot or space, a device name, a wildcard or a colon): through the verbatim
// path form where Windows takes the name, else as Unix makes it under Wine.
void write_odd_file(const fs::path& dir, const std::wstring& name, const std::string& content);
// Every name a listing of dir gives, "." and ".." left out.
std::set<std::wstring> names_in(const fs::path& dir);

// Removes a tree with paths past MAX_PATH or names that Windows paths cannot
// name, which the library's own tree removal cannot reach.
void remove_long_tree(const fs::path& root);

// Open for reading without delete sharing, as an editor or a scanner may
// hold a file: nobody can delete it while this lives.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

 private:
  HANDLE handle_;
};

// Sets an environment variable of this process, which the programs it
// starts inherit, for the object's lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

// Takes every permission from a directory (Unix mode 000) for the object's
// lifetime, and waits until this process is refused its listing.
class Unlistable {
 public:
  explicit Unlistable(const fs::path& dir);
  ~Unlistable();
  Unlistable(const Unlistable&) = delete;
  Unlistable& operator=(const Unlistable&) = delete;

 private:
  void make();
  fs::path dir_;
};

// A link whose target is not there, as a junction to a drive that was
// unplugged is; made as a Unix symbolic link under Wine.
void dangling_link(const fs::path& link, const fs::path& missing_target);

// A directory link to target for the test's lifetime; the test fails when
// the platform cannot make one. It is removed as a link at the end, which the
// library's tree removal cannot be trusted to do.
class DirectoryLink {
 public:
  DirectoryLink(const fs::path& link, const fs::path& target);
  ~DirectoryLink();
  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;

 private:
  void make(const fs::path& target);
  fs::path link_;
};

// A drive letter that names dir (made if missing) for the test's lifetime: under Wine a link
// in the prefix's dosdevices, which takes effect at once; on Windows a
// DOS device definition, as subst makes.
class MappedDrive {
 public:
  MappedDrive(wchar_t letter, const fs::path& dir);
  ~MappedDrive();
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;

  // "X:\" with the drive's letter.
  fs::path root() const { return std::wstring{letter_, L':', L'\\'}; }

  // The drive goes away as a stick pulled does: its letter names nothing
  // from now on, whatever still holds it open.
  void unplug();

 private:
  void map();
  wchar_t letter_;
  bool plugged_ = true;
  std::string unix_link_;  // empty on Windows
  fs::path dir_;
};

}  // namespace mirt::test
