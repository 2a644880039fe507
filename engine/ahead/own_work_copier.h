#pragma once
// The copier as the look-ahead sees it: each of its calls is the engine's
// own work, whose waits say nothing of the device the workers would wait
// on, and so is what it goes on doing in the background between calls.

#include "ahead/look_ahead_file_system.h"
#include "platform/copier.h"

namespace mirt {

class OwnWorkCopier : public Copier {
 public:
  OwnWorkCopier(Copier& copier, LookAheadFileSystem& ahead);
  ~OwnWorkCopier() override;
  OwnWorkCopier(const OwnWorkCopier&) = delete;
  OwnWorkCopier& operator=(const OwnWorkCopier&) = delete;

  void first_backup_copy(const char* source_root, const char* destination_root) override;
  void copy_directory(const char* source_dir, const char* destination_dir) override;
  void copy_file(const char* source_file, const char* destination_dir) override;
  void flush() override;
  void retry_short_of_room() override;
  void copy_directory_metadata(const char* source_dir, const char* destination_dir) override;
  bool working() const override { return copier_.working(); }
  bool follows_links() const override { return copier_.follows_links(); }
  std::size_t longest_path() const override { return copier_.longest_path(); }

 private:
  template <typename Work>
  void own(Work work);

  Copier& copier_;
  LookAheadFileSystem& ahead_;
};

}  // namespace mirt
