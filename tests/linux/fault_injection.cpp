// Preloaded into the real engine to make one chosen system call fail with a
// chosen error the N-th time it is made, on paths containing a chosen text:
//   MIRT_FAULTS="rename 1 ENOSPC /bak/;stat 2 EIO /src/a"
// N = 0 fails every such call, as a disk that stays full. The engine runs
// unchanged, so what a test sees is what a user would see when a disk
// fills, a device fails or access is refused mid-run.
//
// It can also stage what happens around a run at an exact moment: right
// after the N-th such call returns, a shell command runs to its end, as a
// user unplugging or renaming the source between two calls of the engine:
//   MIRT_TRIGGER="stat 1 /src/" MIRT_TRIGGER_COMMAND="mv src elsewhere"
// N may be a list (1,50,100), and the command finds the count of the call
// in $MIRT_TRIGGER_COUNT; N = 0 runs it after every such call; a path that
// ends in '$' matches only paths that end so; the path "*"
// matches any call, also those that name no path (copy_file_range). A call on a descriptor (syncfs,
// fdatasync) is matched by the path the descriptor was opened by. A
// "listing" is a directory opened (open, openat, openat2) or rewound to be
// listed again; "open" is any other opening. "^stat" runs the command just
// before the chosen stat, lstat or fstatat is made, which then sees what
// the command left.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Fault {
  std::string call;
  int nth;
  int error;
  std::string path_part;
  int seen = 0;
};

int error_number(const std::string& name) {
  static const std::pair<const char*, int> known[] = {
      {"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM}, {"EBUSY", EBUSY},
      {"ENOENT", ENOENT}, {"EXDEV", EXDEV}, {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"ENOLCK", ENOLCK}};
  for (const auto& [text, value] : known)
    if (name == text) return value;
  return EIO;
}

std::vector<Fault>& faults() {
  static std::vector<Fault> parsed = [] {
    std::vector<Fault> list;
    const char* wanted = std::getenv("MIRT_FAULTS");
    std::string rest = wanted ? wanted : "";
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      std::string one = rest.substr(0, end);
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
      char call[32] = {}, error[16] = {}, fragment[1024] = {};
      int nth = 0;
      if (std::sscanf(one.c_str(), "%31s %d %15s %1023s", call, &nth, error, fragment) >= 3)
        list.push_back({call, nth, error_number(error), fragment});
    }
    return list;
  }();
  return parsed;
}

// True when this call is the one to fail; errno is set then.
bool inject(const char* call, const char* path) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  for (Fault& f : faults()) {
    if (f.call != call) continue;
    if (!f.path_part.empty() && (!path || !std::strstr(path, f.path_part.c_str()))) continue;
    if (++f.seen == f.nth || f.nth == 0) {
      errno = f.error;
      return true;
    }
  }
  return false;
}

// The full path an *at call names, so faults can be chosen by path whatever
// directory the engine works relative to.
std::string full_path(int dirfd, const char* path) {
  if (!path || path[0] == '/' || dirfd == AT_FDCWD) return path ? path : "";
  char dir[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
  const ssize_t length = readlink(link.c_str(), dir, sizeof dir - 1);
  if (length < 0) return path;
  return std::string(dir, static_cast<std::size_t>(length)) + "/" + path;
}

bool inject_at(const char* call, int dirfd, const char* path) { return inject(call, full_path(dirfd, path).c_str()); }

// The path an open descriptor was opened by; empty when it cannot be told.
std::string fd_path(int fd) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

// A call on an open descriptor is chosen by the path it was opened by.
bool inject_fd(const char* call, int fd) { return inject(call, fd_path(fd).c_str()); }

struct Trigger {
  std::string call;
  std::vector<int> nths;
  std::string path_part;
  std::string command;
  int seen = 0;
};

Trigger& trigger() {
  static Trigger parsed = [] {
    Trigger t;
    const char* wanted = std::getenv("MIRT_TRIGGER");
    const char* command = std::getenv("MIRT_TRIGGER_COMMAND");
    char call[32] = {}, nths[256] = {}, fragment[1024] = {};
    if (wanted && command && std::sscanf(wanted, "%31s %255s %1023s", call, nths, fragment) == 3) {
      t.call = call;
      for (char* n = std::strtok(nths, ","); n; n = std::strtok(nullptr, ",")) t.nths.push_back(std::atoi(n));
      t.path_part = fragment;
      t.command = command;
    }
    return t;
  }();
  return parsed;
}

// A fragment that ends in '$' must end the path: "/bak$" is the backup's
// top folder and none below it.
bool holds(const std::string& path, const std::string& fragment) {
  if (fragment.empty() || fragment.back() != '$') return path.find(fragment) != std::string::npos;
  const std::size_t length = fragment.size() - 1;
  return path.size() >= length && path.compare(path.size() - length, length, fragment, 0, length) == 0;
}

// Called after the real call has returned; keeps its errno.
void after(const char* call, const std::string& path) {
  Trigger& t = trigger();
  if (t.command.empty() || t.call != call) return;
  if (t.path_part != "*" && !holds(path, t.path_part)) return;
  ++t.seen;
  bool chosen = false;
  for (int n : t.nths) chosen = chosen || n == 0 || n == t.seen;
  if (!chosen) return;
  const int saved = errno;
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("LD_PRELOAD");
    setenv("MIRT_TRIGGER_COUNT", std::to_string(t.seen).c_str(), 1);
    execl("/bin/sh", "sh", "-c", t.command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) waitpid(child, nullptr, 0);
  errno = saved;
}

// Just before the call: the trigger counts such calls as "^" and the call's name.
void before(const char* call, const char* path) { after((std::string("^") + call).c_str(), path ? path : ""); }

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const char* open_kind(int flags) { return flags & O_DIRECTORY ? "listing" : "open"; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(ap, int));
  va_end(ap);
  if (inject(open_kind(flags), path)) return -1;
  const int fd = real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
  after(open_kind(flags), path);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(ap, int));
  va_end(ap);
  const std::string full = full_path(dirfd, path);
  if (inject(open_kind(flags), full.c_str())) return -1;
  const int fd = real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
  after(open_kind(flags), full);
  return fd;
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  const std::string full = full_path(dirfd, path);
  if (inject("stat", full.c_str())) return -1;
  before("stat", full.c_str());
  const int result = real<int (*)(int, const char*, struct stat*, int)>("fstatat")(dirfd, path, st, flags);
  after("stat", full);
  return result;
}

int stat(const char* path, struct stat* st) {
  if (inject("stat", path)) return -1;
  before("stat", path);
  return real<int (*)(const char*, struct stat*)>("stat")(path, st);
}

int lstat(const char* path, struct stat* st) {
  if (inject("stat", path)) return -1;
  before("stat", path);
  return real<int (*)(const char*, struct stat*)>("lstat")(path, st);
}

int faccessat(int dirfd, const char* path, int mode, int flags) {
  if (inject_at("access", dirfd, path)) return -1;
  return real<int (*)(int, const char*, int, int)>("faccessat")(dirfd, path, mode, flags);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (inject("read", nullptr)) return -1;
  return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  if (inject("read", nullptr)) return -1;
  return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, size, offset);
}

// By the path the descriptor was opened by: "write 0 ENOSPC /bak/" fills
// the backup's disk and leaves standard output alone.
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (inject_fd("write", fd)) return -1;
  return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (inject_fd("write", fd)) return -1;
  return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, size);
}

ssize_t copy_file_range(int in, off_t* in_off, int out, off_t* out_off, size_t size, unsigned flags) {
  if (inject("copy_file_range", nullptr)) return -1;
  const ssize_t copied = real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range")(
      in, in_off, out, out_off, size, flags);
  after("copy_file_range", "");
  return copied;
}

int fdatasync(int fd) {
  if (inject_fd("fdatasync", fd)) return -1;
  return real<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd) {
  if (inject_fd("syncfs", fd)) return -1;
  return real<int (*)(int)>("syncfs")(fd);
}

// The call shares its name with fcntl.h's struct flock, which it must not be
// mistaken for hiding.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int flock(int fd, int operation) {
  if (inject_fd("flock", fd)) return -1;
  return real<int (*)(int, int)>("flock")(fd, operation);
}
#pragma GCC diagnostic pop

int rename(const char* from, const char* to) {
  if (inject("rename", to)) return -1;
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  const std::string full = full_path(to_dir, to);
  if (inject("rename", full.c_str())) return -1;
  const int result = real<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
  after("rename", full);
  return result;
}

int unlink(const char* path) {
  if (inject("unlink", path)) return -1;
  return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  if (inject_at(flags & AT_REMOVEDIR ? "rmdir" : "unlink", dirfd, path)) return -1;
  return real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

int rmdir(const char* path) {
  if (inject("rmdir", path)) return -1;
  return real<int (*)(const char*)>("rmdir")(path);
}

int mkdir(const char* path, mode_t mode) {
  if (inject("mkdir", path)) return -1;
  return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  if (inject_at("mkdir", dirfd, path)) return -1;
  return real<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, path, mode);
}

off_t lseek(int fd, off_t offset, int whence) {
  struct stat st;
  const bool rewinds_directory = offset == 0 && whence == SEEK_SET && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (rewinds_directory && inject_fd("listing", fd)) return -1;
  const off_t at = real<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
  if (rewinds_directory) after("listing", fd_path(fd));
  return at;
}

long syscall(long number, ...) {
  va_list ap;
  va_start(ap, number);
  long args[6];
  for (long& a : args) a = va_arg(ap, long);
  va_end(ap);
  if (number == SYS_getdents64 && inject("getdents", nullptr)) return -1;
  const auto call = real<long (*)(long, ...)>("syscall");
  if (number != SYS_openat2) return call(number, args[0], args[1], args[2], args[3], args[4], args[5]);
  const std::string full = full_path(static_cast<int>(args[0]), reinterpret_cast<const char*>(args[1]));
  const char* kind = open_kind(static_cast<int>(reinterpret_cast<const struct open_how*>(args[2])->flags));
  if (inject(kind, full.c_str())) return -1;
  const long fd = call(number, args[0], args[1], args[2], args[3], args[4], args[5]);
  after(kind, full);
  return fd;
}

}  // extern "C"
