/*
 * Wraps a copier so the look-ahead can tell the engine's own work from its fetches: each call that
 * does work is bracketed by own_work_began and own_work_ended, and the look-ahead watches the
 * wrapped copier while this wrapper lives.
 */
#include "ahead/own_work_copier.h"

namespace mirt {

OwnWorkCopier::OwnWorkCopier(Copier& copier, LookAheadFileSystem& ahead) : copier_(copier), ahead_(ahead) {
  // The watch is cleared in the destructor, so it lasts as long as this wrapper.
  ahead_.watch(&copier_);
}

OwnWorkCopier::~OwnWorkCopier() { ahead_.watch(nullptr); }

template <typename Work>
void OwnWorkCopier::own(Work work) {
  ahead_.own_work_began();
  work();
  ahead_.own_work_ended();
}

void OwnWorkCopier::first_backup_copy(const char* source_root, const char* destination_root) {
  own([&] { copier_.first_backup_copy(source_root, destination_root); });
}

void OwnWorkCopier::copy_directory(const char* source_dir, const char* destination_dir) {
  own([&] { copier_.copy_directory(source_dir, destination_dir); });
}

void OwnWorkCopier::copy_file(const char* source_file, const char* destination_dir) {
  own([&] { copier_.copy_file(source_file, destination_dir); });
}

void OwnWorkCopier::flush() {
  own([&] { copier_.flush(); });
}

void OwnWorkCopier::retry_short_of_room() {
  own([&] { copier_.retry_short_of_room(); });
}

void OwnWorkCopier::copy_directory_metadata(const char* source_dir, const char* destination_dir) {
  own([&] { copier_.copy_directory_metadata(source_dir, destination_dir); });
}

}  // namespace mirt
