#pragma once
// The file system of the machine the front-end runs on: real_file_system_win32.cpp
// on Windows, real_file_system_posix.cpp for the Linux unit tests. Same contract
// as FileSystem; real-disk tests cover both.

#include "system_services.h"

namespace mirtgui {

class RealFileSystem final : public FileSystem {
 public:
  bool file_exists(const std::string& path) override;
  bool directory_exists(const std::string& path) override;
  bool create_directory(const std::string& path) override;
  bool delete_file(const std::string& path) override;
  unsigned write_file(const std::string& path, const std::string& bytes) override;
  std::optional<std::uint64_t> file_size(const std::string& path) override;
  std::string read_from(const std::string& path, std::uint64_t offset) override;
};

}  // namespace mirtgui
