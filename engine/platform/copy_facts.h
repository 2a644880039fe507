#pragma once
// What a preview must know of an entry to tell what the platform's copier
// would do with it. Every question is asked without changing anything: no
// file is written, no time or attribute touched.

#include <cstdint>
#include <memory>
#include <string>

namespace mirt {

struct CopyFacts {
  bool exists = false;
  // As the copier treats it: on Windows a link to a directory counts, since
  // xcopy goes into it; elsewhere only a real directory.
  bool directory = false;
  std::uint64_t size = 0;     // a regular file's length, else 0
  std::int64_t modified = 0;  // last-write time, in the platform's finest unit
  bool link = false;          // copied as a link, where the platform's copier copies links
};

// The questions a preview asks of the disk as the platform's copier would
// meet it. Failures fill *err with "call(path): reason".
class CopyQuestions {
 public:
  virtual ~CopyQuestions() = default;

  // False with *err when the entry cannot be looked up; an absent entry is
  // an answer (exists false), not a failure.
  virtual bool copy_facts(const char* path, CopyFacts* facts, std::string* err) = 0;

  // Whether the copier could read the entry now; *err says why not in the
  // words the copier's own failure would use.
  virtual bool readable_for_copy(const char* path, std::string* err) = 0;

  // Whether the copier could make entries in the existing directory now.
  virtual bool writable_directory(const char* dir, std::string* err) = 0;

  // Whether the medium `dir` lies on (its nearest existing ancestor, when it
  // is not there yet) can hold links, as far as that shows without writing
  // to it; true where that cannot be told.
  virtual bool holds_links(const char*) { return true; }
};

std::unique_ptr<CopyQuestions> make_copy_questions();

}  // namespace mirt
