#pragma once
// Directory links (junctions, directory symbolic links) met in the source are
// walked as the directories they show, since that is what the user sees
// there. Three kinds are not:
// - a link into the source tree or the backup, or one that holds either: it
//   would be walked twice, for ever (a link to a folder above it), or copy
//   the backup into itself. What it shows is backed up where it lies.
// - a link that refuses to be listed: a user profile's legacy junctions
//   ("My Music" inside Documents) deny it on purpose. It is left out of the
//   backup with a note, so mirroring such a folder still ends in status 0.
// - a link whose target cannot be reached (a junction to a missing drive):
//   a failure, and never taken for absence, so its backup stays.

#include <string>

namespace mirt::win32 {

enum class LinkVerdict { walk, left_out, failed };

class SourceLinks {
 public:
  // The roots as they resolve now: a root that does not exist yet (the
  // destination of a preview) holds no link.
  SourceLinks(const std::wstring& source_root, const std::wstring& destination_root)
      : source_(resolved(source_root)), destination_(resolved(destination_root)) {}

  // What to do with the directory link at `link`; left_out and failed fill
  // *message.
  LinkVerdict judge(const std::wstring& link, std::string* message) const;

 private:
  static std::wstring resolved(const std::wstring& root);
  std::wstring source_, destination_;
};

}  // namespace mirt::win32
