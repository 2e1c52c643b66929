/* A preload for the tests of downloads into a directory: refuses the calls that
 * CAMPTP_REFUSE names ("tmpfile", "renameat2", "link", comma-separated) as a file system
 * without them does (O_TMPFILE: EOPNOTSUPP; renameat2: EINVAL; link and linkat: EPERM),
 * so that each way of naming a file is taken on a file system that has them all. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

static int refused(const char* call) {
  const char* list = getenv("CAMPTP_REFUSE");
  return list != NULL && strstr(list, call) != NULL;
}

int openat(int dir, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = (mode_t)va_arg(arguments, int);
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && refused("tmpfile")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(dir, path, flags, mode);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static int (*real)(int, const char*, int, const char*, unsigned int);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
  if (refused("renameat2")) {
    errno = EINVAL;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (!real) real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
  if (refused("link")) {
    errno = EPERM;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  if (refused("link")) {
    errno = EPERM;
    return -1;
  }
  return real(from, to);
}
