#pragma once
// Looks up the destination side of an update walk on a second thread, ahead
// of the walk and in its order: the walk's own thread then makes one stat
// per file (the source's) instead of two, and the two trees are read at
// once. The thread lists the source as the walk will and descends where the
// walk will; each destination entry's stat (and whether it opens for
// reading) waits in a bounded queue until the walk asks for exactly that
// path. When the walk asks for anything else the look-ahead stops for good
// and every later answer is the caller's own, so a source that changes
// under the two readers costs speed, never a decision.

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/read_access.h"

namespace mirt {

class LookAhead {
 public:
  explicit LookAhead(bool trust_bits);
  ~LookAhead();
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // Starts the thread for one update walk of source into destination.
  void start(const char* source, const char* destination);

  struct Seen {
    int error;  // 0, or the errno of the destination's lstat
    struct stat st;
    bool readable;  // a regular file that opens for reading now; true otherwise
  };
  // True with *seen when the next entry looked at ahead is this path.
  bool take(std::string_view path, Seen* seen);

 private:
  struct Slot {
    std::string path;
    Seen seen;
  };
  bool walk(std::string& source, std::string& destination);
  bool put(const std::string& destination, bool want_access, bool* descend);
  void stop();

  ReadAccess access_;
  std::vector<Slot> ring_;
  std::size_t taken_ = 0, put_ = 0;  // counts, not indices
  bool finished_ = false, stopped_ = false;
  bool taker_waits_ = false, putter_waits_ = false;
  bool active_ = false;  // the walk's thread only
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace mirt
