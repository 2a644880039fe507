// Preloaded into a tool under test, this makes every metadata call below one
// directory wait a fixed time before the kernel answers it, as each call to a
// file share waits a round trip. Calls on other paths are not touched, and a
// wait holds up only the thread that made the call, so a tool that keeps
// several calls in flight waits for them side by side, as on a real share.
//
//   SLOW_BELOW=/abs/dir SLOW_MICROSECONDS=500 LD_PRELOAD=slow_metadata.so tool ...
//
// Counted as one round trip each: a lookup (stat, lstat, fstatat, access,
// readlink), an open (of a file or a directory), a read of a directory's
// entries, and a change of a name (mkdir, unlink, rename, rmdir). A listing
// read through readdir is charged for its first batch and for its end, as
// the two getdents64 calls glibc makes for a small directory.
//
// Built by bench/run: g++ -O2 -shared -fPIC -o slow_metadata.so slow_metadata.cpp -ldl

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Settings {
  char below[PATH_MAX] = {};
  std::size_t length = 0;
  long microseconds = 500;
};

const Settings& settings() {
  static const Settings loaded = [] {
    Settings s;
    if (const char* dir = std::getenv("SLOW_BELOW")) {
      std::strncpy(s.below, dir, sizeof s.below - 1);
      s.length = std::strlen(s.below);
      while (s.length > 1 && s.below[s.length - 1] == '/') s.below[--s.length] = '\0';
    }
    if (const char* us = std::getenv("SLOW_MICROSECONDS")) s.microseconds = std::atol(us);
    return s;
  }();
  return loaded;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The directory a relative name is looked up in: the working directory or an
// open descriptor's, as the kernel itself names it.
bool base_of(int dirfd, char* out, std::size_t size) {
  if (dirfd == AT_FDCWD) return getcwd(out, size) != nullptr;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  const ssize_t n = syscall(SYS_readlink, link, out, size - 1);
  if (n < 0) return false;
  out[n] = '\0';
  return true;
}

bool is_below(const char* path) {
  const Settings& s = settings();
  return s.length > 0 && std::strncmp(path, s.below, s.length) == 0 &&
         (path[s.length] == '/' || path[s.length] == '\0');
}

bool slow_at(int dirfd, const char* name) {
  if (settings().length == 0) return false;
  if (name && name[0] == '/') return is_below(name);
  char full[2 * PATH_MAX];
  if (!base_of(dirfd, full, PATH_MAX)) return false;
  if (name && name[0] != '\0') {
    std::strncat(full, "/", sizeof full - std::strlen(full) - 1);
    std::strncat(full, name, sizeof full - std::strlen(full) - 1);
  }
  return is_below(full);
}

void wait_round_trip() {
  const long us = settings().microseconds;
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

void charge(int dirfd, const char* name) {
  if (slow_at(dirfd, name)) wait_round_trip();
}

// Directory streams already charged for their first batch.
constexpr int kStreams = 1024;
DIR* started[kStreams];

}  // namespace

extern "C" {

int stat(const char* path, struct stat* st) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*, struct stat*)>("stat")(path, st);
}

int lstat(const char* path, struct stat* st) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*, struct stat*)>("lstat")(path, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  charge(dirfd, path);
  return real<int (*)(int, const char*, struct stat*, int)>("fstatat")(dirfd, path, st, flags);
}

int access(const char* path, int mode) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*, int)>("access")(path, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags) {
  charge(dirfd, path);
  return real<int (*)(int, const char*, int, int)>("faccessat")(dirfd, path, mode, flags);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  charge(AT_FDCWD, path);
  return real<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, buffer, size);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  charge(AT_FDCWD, path);
  return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int __open_2(const char* path, int flags) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*, int)>("__open_2")(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  charge(dirfd, path);
  return real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

DIR* opendir(const char* path) {
  charge(AT_FDCWD, path);
  return real<DIR* (*)(const char*)>("opendir")(path);
}

struct dirent* readdir(DIR* dir) {
  int free_slot = -1;
  bool first = true;
  for (int i = 0; i < kStreams; ++i) {
    if (started[i] == dir) first = false;
    if (!started[i] && free_slot < 0) free_slot = i;
  }
  struct dirent* entry = real<struct dirent* (*)(DIR*)>("readdir")(dir);
  if (first || !entry) charge(dirfd(dir), nullptr);
  if (first && free_slot >= 0) started[free_slot] = dir;
  return entry;
}

int closedir(DIR* dir) {
  for (DIR*& slot : started)
    if (slot == dir) slot = nullptr;
  return real<int (*)(DIR*)>("closedir")(dir);
}

long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& x : a) x = va_arg(args, long);
  va_end(args);
  if (number == SYS_getdents64) charge(static_cast<int>(a[0]), nullptr);
  return real<long (*)(long, ...)>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int mkdir(const char* path, mode_t mode) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  charge(dirfd, path);
  return real<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, path, mode);
}

int unlink(const char* path) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  charge(dirfd, path);
  return real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

int rmdir(const char* path) {
  charge(AT_FDCWD, path);
  return real<int (*)(const char*)>("rmdir")(path);
}

int rename(const char* from, const char* to) {
  charge(AT_FDCWD, to);
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  charge(tofd, to);
  return real<int (*)(int, const char*, int, const char*)>("renameat")(fromfd, from, tofd, to);
}

}  // extern "C"
