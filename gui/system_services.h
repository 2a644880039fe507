#pragma once
// The seams between the front-end's plain logic and the system. The logic of
// the window (settings, picker bookkeeping, the Backup action) takes these as
// parameters so unit tests can hand it fakes that record what was asked and
// fail on cue; the real implementations live in platform/*_win32.cpp (and
// platform/*_posix.cpp where a Linux test covers the same contract on disk).
//
// Paths are 8-bit texts in the ANSI code page, as the edit boxes and the
// settings file hold them; nothing here converts them.

#include <cstdint>
#include <optional>
#include <string>

namespace mirtgui {

// File-system questions and the few writes the front-end makes.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when `path` names an existing file; a directory is not a file.
  virtual bool file_exists(const std::string& path) = 0;
  // True when `path` names an existing directory.
  virtual bool directory_exists(const std::string& path) = 0;
  // Creates one directory. False when it was not created (it may already
  // exist); never creates parents.
  virtual bool create_directory(const std::string& path) = 0;
  // Deletes one file. False when it was not deleted (missing, read-only, a
  // directory).
  virtual bool delete_file(const std::string& path) = 0;
  // Creates or truncates `path` and writes `bytes` exactly, no line-end
  // translation, and closes it. 0 on success, otherwise the system's error
  // code as Windows numbers it (the error box shows it in the words of
  // io_error_text).
  virtual unsigned write_file(const std::string& path, const std::string& bytes) = 0;
  // The size of the file at `path`, or std::nullopt when it cannot be
  // looked at (missing, a directory).
  virtual std::optional<std::uint64_t> file_size(const std::string& path) = 0;
  // The bytes of the file at `path` from `offset` to its end, as they are
  // now; "" when it cannot be read. Shared with a writer that has it open.
  virtual std::string read_from(const std::string& path, std::uint64_t offset) = 0;
};

// The system's profile (INI) functions. Exists so the settings logic can be
// tested without a Windows profile writer.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // The value of `key` in `section` of the file at `path`; "" when the file,
  // the section or the key is missing. The real reader returns at most 2047
  // characters (its buffer is 2048 bytes with the terminator).
  virtual std::string read(const std::string& path, const std::string& section,
                           const std::string& key) = 0;
  // Writes `value` (possibly empty: an empty value, not a removal). Creates
  // the file and the section when missing. False when the system refused.
  virtual bool write(const std::string& path, const std::string& section,
                     const std::string& key, const std::string& value) = 0;
  // Makes the system write any cached copy of the file to disk.
  virtual void flush(const std::string& path) = 0;
};

}  // namespace mirtgui
