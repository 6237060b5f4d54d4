/* A preload library that makes one chosen system call fail, for reliability
 * tests of the file layer.
 *
 *   TELWARD_FAULT="kind:k:errno[,kind:k:errno...]"
 *       The k-th call (counting from 1) of that kind fails with that errno,
 *       given by name (ENOSPC, EIO, ...) or number; every other call goes
 *       through to the real function. For a pread, EOF in place of the
 *       errno makes the call find the end of the file instead (it returns
 *       0 and reads nothing): a read that comes back short.
 *   TELWARD_KILL="before:k" or "after:k"
 *       The process kills itself with SIGKILL just before, or just after,
 *       its k-th file call (counting from 1): an open, write, pwrite,
 *       close, ftruncate, truncate, unlink, rename, link, or an fcntl that
 *       sets or waits for a lock. Nothing of the process runs after that.
 *   TELWARD_KILL_SIGNAL=TERM, HUP or INT
 *       At that call the process sends itself this stop signal instead of
 *       SIGKILL, and goes on: what the program's handler (or its blocked
 *       signal mask) makes of a stop at that moment.
 *   TELWARD_FAULT_COUNT_FILE=path
 *       When the process ends (normally, or through _exit / _Exit), the
 *       number of counted calls of each kind is written there, one
 *       "kind count" line per kind, then "injected n" (faults that fired)
 *       and "file_calls n" (the calls TELWARD_KILL counts).
 *
 * Kinds and the functions they cover:
 *   open       open, open64, openat, openat64, creat, creat64 and the
 *              fortified __open_2, __open64_2, __openat_2, __openat64_2
 *   unlink     unlink, unlinkat
 *   read       read, __read_chk
 *   pread      pread, pread64, __pread_chk, __pread64_chk
 *   write      write
 *   pwrite     pwrite, pwrite64
 *   close      close
 *   lseek      lseek, lseek64
 *   fcntl      fcntl, fcntl64
 *   ftruncate  ftruncate, ftruncate64
 *   fstat      fstat, fstat64
 *   truncate   truncate, truncate64
 *   rename     rename, renameat, renameat2
 *   link       link, linkat
 *   thread     pthread_create (fails by returning the errno, as it does)
 *   opendir    opendir, fdopendir (a failure gives NULL with errno)
 *   readdir    readdir, readdir64 (a failure gives NULL with errno, as a
 *              listing that breaks off does)
 *
 * Counting: calls on a descriptor below 3 are not counted (terminal and
 * error output), nor path calls on a path under /proc, /sys or /dev. Calls
 * that the C library makes internally (fopen, opendir) do not pass through
 * here (the listing calls opendir and readdir are counted as their own
 * kinds, not as file calls). A forked child inherits the counts; the last process to end writes
 * the count file.
 */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "count_line.h"

enum Kind {
  kind_open,
  kind_unlink,
  kind_read,
  kind_pread,
  kind_write,
  kind_pwrite,
  kind_close,
  kind_lseek,
  kind_fcntl,
  kind_ftruncate,
  kind_fstat,
  kind_truncate,
  kind_rename,
  kind_link,
  kind_thread,
  kind_opendir,
  kind_readdir,
  kind_count
};

static const char* const kind_names[kind_count] = {
    "open", "unlink", "read", "pread", "write", "pwrite", "close", "lseek", "fcntl", "ftruncate", "fstat",
    "truncate", "rename", "link", "thread", "opendir", "readdir",
};

struct Fault {
  int kind;
  unsigned long call;  /* counting from 1 */
  int error_number;
};

enum { max_faults = 16 };
static struct Fault faults[max_faults];
static int fault_total;
static unsigned long calls[kind_count];
static unsigned long injected;
static char count_file[4096];
static pthread_once_t setup_once = PTHREAD_ONCE_INIT;
static int counts_written;
/* TELWARD_KILL: the file call to die at, and on which side of it. */
static unsigned long kill_call;
static int kill_after;
static int kill_signal = SIGKILL;
static unsigned long file_calls;

/* ---- The real functions ----------------------------------------------- */

static void* real(const char* name) { return dlsym(RTLD_NEXT, name); }

/* Looks a real function up once; the cast goes through void* as dlsym's
 * result must. */
#define REAL(type, name)                                   \
  static type real_fn = 0;                                 \
  if (!real_fn) *(void**)(&real_fn) = real(name);          \
  if (!real_fn) {                                          \
    errno = ENOSYS;                                        \
    return -1;                                             \
  }

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*creat_fn)(const char*, mode_t);
typedef int (*open2_fn)(const char*, int);
typedef int (*openat2_fn)(int, const char*, int);
typedef int (*unlink_fn)(const char*);
typedef int (*unlinkat_fn)(int, const char*, int);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*read_chk_fn)(int, void*, size_t, size_t);
typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);
typedef ssize_t (*pread64_fn)(int, void*, size_t, off64_t);
typedef ssize_t (*pread_chk_fn)(int, void*, size_t, off_t, size_t);
typedef ssize_t (*pread64_chk_fn)(int, void*, size_t, off64_t, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef ssize_t (*pwrite64_fn)(int, const void*, size_t, off64_t);
typedef int (*close_fn)(int);
typedef off_t (*lseek_fn)(int, off_t, int);
typedef off64_t (*lseek64_fn)(int, off64_t, int);
typedef int (*fcntl_fn)(int, int, ...);
typedef int (*ftruncate_fn)(int, off_t);
typedef int (*ftruncate64_fn)(int, off64_t);
typedef int (*fstat_fn)(int, struct stat*);
typedef int (*fstat64_fn)(int, struct stat64*);
typedef void (*exit_fn)(int);

/* ---- Reading the settings ---------------------------------------------- */

struct ErrnoName {
  const char* name;
  int value;
};

/* Not an errno: the pread that finds the end of the file. */
enum { fault_end_of_file = 1 << 20 };

static const struct ErrnoName errno_names[] = {
    {"EOF", fault_end_of_file},
    {"EPERM", EPERM},     {"ENOENT", ENOENT},       {"EINTR", EINTR},       {"EIO", EIO},
    {"ENXIO", ENXIO},     {"EBADF", EBADF},         {"EAGAIN", EAGAIN},     {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},   {"EBUSY", EBUSY},         {"EEXIST", EEXIST},     {"ENODEV", ENODEV},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},       {"EINVAL", EINVAL},     {"ENFILE", ENFILE},
    {"EMFILE", EMFILE},   {"ETXTBSY", ETXTBSY},     {"EFBIG", EFBIG},       {"ENOSPC", ENOSPC},
    {"ESPIPE", ESPIPE},   {"EROFS", EROFS},         {"EDEADLK", EDEADLK},   {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOLCK", ENOLCK},   {"ENOSYS", ENOSYS},       {"EILSEQ", EILSEQ},     {"EDQUOT", EDQUOT},
    {"ESTALE", ESTALE},   {"ENOMEDIUM", ENOMEDIUM}, {"EOVERFLOW", EOVERFLOW},
};

/* A misspelt fault must not pass as a clean run: the process ends at once
 * with status 125, through the real _exit (setup is still under way). */
static void complain(const char* what, const char* text) {
  write_fn raw_write;
  exit_fn raw_exit;
  *(void**)(&raw_write) = real("write");
  *(void**)(&raw_exit) = real("_exit");
  static const char prefix[] = "telward fault injector: ";
  if (raw_write) {
    raw_write(2, prefix, sizeof prefix - 1);
    raw_write(2, what, strlen(what));
    if (text) raw_write(2, text, strlen(text));
    raw_write(2, "\n", 1);
  }
  if (raw_exit) raw_exit(125);
  abort();
}

static int parse_errno(const char* text, size_t length) {
  for (size_t i = 0; i < sizeof errno_names / sizeof errno_names[0]; ++i) {
    if (strlen(errno_names[i].name) == length && memcmp(errno_names[i].name, text, length) == 0)
      return errno_names[i].value;
  }
  int value = 0;
  if (length == 0) return -1;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9' || value > 100000) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value > 0 ? value : -1;
}

/* One "kind:k:errno" item of `length` bytes. */
static void parse_fault(const char* item, size_t length) {
  const char* first = memchr(item, ':', length);
  const char* second = first ? memchr(first + 1, ':', length - (size_t)(first + 1 - item)) : 0;
  if (!first || !second) complain("expected kind:k:errno in TELWARD_FAULT=", getenv("TELWARD_FAULT"));
  if (fault_total == max_faults) complain("too many faults in TELWARD_FAULT=", getenv("TELWARD_FAULT"));
  struct Fault fault = {-1, 0, 0};
  for (int kind = 0; kind < kind_count; ++kind) {
    if (strlen(kind_names[kind]) == (size_t)(first - item) && memcmp(kind_names[kind], item, (size_t)(first - item)) == 0)
      fault.kind = kind;
  }
  if (fault.kind < 0) complain("unknown kind in TELWARD_FAULT=", getenv("TELWARD_FAULT"));
  for (const char* digit = first + 1; digit < second; ++digit) {
    if (*digit < '0' || *digit > '9' || fault.call > 100000000UL)
      complain("bad call number in TELWARD_FAULT=", getenv("TELWARD_FAULT"));
    fault.call = fault.call * 10 + (unsigned long)(*digit - '0');
  }
  if (fault.call == 0) complain("call numbers count from 1 in TELWARD_FAULT=", getenv("TELWARD_FAULT"));
  fault.error_number = parse_errno(second + 1, length - (size_t)(second + 1 - item));
  if (fault.error_number < 0) complain("unknown errno in TELWARD_FAULT=", getenv("TELWARD_FAULT"));
  faults[fault_total++] = fault;
}

static void setup(void) {
  const char* spec = getenv("TELWARD_FAULT");
  if (spec && *spec) {
    const char* item = spec;
    for (;;) {
      const char* comma = strchr(item, ',');
      const size_t length = comma ? (size_t)(comma - item) : strlen(item);
      parse_fault(item, length);
      if (!comma) break;
      item = comma + 1;
    }
  }
  const char* kill_spec = getenv("TELWARD_KILL");
  if (kill_spec && *kill_spec) {
    const char* number = 0;
    if (strncmp(kill_spec, "before:", 7) == 0) number = kill_spec + 7;
    else if (strncmp(kill_spec, "after:", 6) == 0) number = kill_spec + 6, kill_after = 1;
    if (!number || !*number) complain("expected before:k or after:k in TELWARD_KILL=", kill_spec);
    for (const char* digit = number; *digit; ++digit) {
      if (*digit < '0' || *digit > '9' || kill_call > 100000000UL) complain("bad call number in TELWARD_KILL=", kill_spec);
      kill_call = kill_call * 10 + (unsigned long)(*digit - '0');
    }
    if (kill_call == 0) complain("call numbers count from 1 in TELWARD_KILL=", kill_spec);
  }
  const char* signal_name = getenv("TELWARD_KILL_SIGNAL");
  if (signal_name && *signal_name) {
    if (strcmp(signal_name, "TERM") == 0) kill_signal = SIGTERM;
    else if (strcmp(signal_name, "HUP") == 0) kill_signal = SIGHUP;
    else if (strcmp(signal_name, "INT") == 0) kill_signal = SIGINT;
    else complain("expected TERM, HUP or INT in TELWARD_KILL_SIGNAL=", signal_name);
  }
  const char* counts = getenv("TELWARD_FAULT_COUNT_FILE");
  if (counts && strlen(counts) < sizeof count_file) strcpy(count_file, counts);
}

/* ---- Counting ---------------------------------------------------------- */

/* ---- Killing at a file call ------------------------------------------- */

static void die_now(void) {
  kill(getpid(), kill_signal);
  if (kill_signal != SIGKILL) return;
  for (;;) pause();
}

/* Counts a file call that is about to be made; dies first when it is the
 * one to die before. Gives its number, for file_call_made. */
static unsigned long file_call_starts(void) {
  pthread_once(&setup_once, setup);
  const unsigned long call = __atomic_add_fetch(&file_calls, 1, __ATOMIC_SEQ_CST);
  if (kill_call == call && !kill_after) die_now();
  return call;
}

static void file_call_made(unsigned long call) {
  if (kill_call == call && kill_after) die_now();
}

/* The same for a call on a descriptor, which counts only from 3 up. */
static unsigned long fd_file_call_starts(int fd) { return fd >= 3 ? file_call_starts() : 0; }

/* Counts a call of `kind`; gives the errno it must fail with, or 0. */
static int count_call(int kind) {
  pthread_once(&setup_once, setup);
  const unsigned long call = __atomic_add_fetch(&calls[kind], 1, __ATOMIC_SEQ_CST);
  for (int i = 0; i < fault_total; ++i) {
    if (faults[i].kind == kind && faults[i].call == call) {
      __atomic_add_fetch(&injected, 1, __ATOMIC_SEQ_CST);
      return faults[i].error_number;
    }
  }
  return 0;
}

static int fd_fault(int kind, int fd) { return fd >= 3 ? count_call(kind) : 0; }

static int under(const char* path, const char* top) {
  const size_t length = strlen(top);
  return strncmp(path, top, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

static int path_counted(const char* path) {
  return !(path && (under(path, "/proc") || under(path, "/sys") || under(path, "/dev")));
}

static int path_fault(int kind, const char* path) { return path_counted(path) ? count_call(kind) : 0; }

static unsigned long path_file_call_starts(const char* path) { return path_counted(path) ? file_call_starts() : 0; }

/* Returns what the real call gave, once the kill after it had its chance
 * (errno kept). */
#define MADE(call, expression)               \
  do {                                       \
    const __typeof__(expression) result_ = (expression); \
    const int saved_errno_ = errno;          \
    file_call_made(call);                    \
    errno = saved_errno_;                    \
    return result_;                          \
  } while (0)

#define FAIL_WITH(error_number) \
  do {                          \
    errno = (error_number);     \
    return -1;                  \
  } while (0)

/* ---- The count file ---------------------------------------------------- */

static void write_counts(void) {
  pthread_once(&setup_once, setup);
  if (count_file[0] == '\0' || __atomic_exchange_n(&counts_written, 1, __ATOMIC_SEQ_CST)) return;
  open_fn raw_open;
  write_fn raw_write;
  close_fn raw_close;
  *(void**)(&raw_open) = real("open");
  *(void**)(&raw_write) = real("write");
  *(void**)(&raw_close) = real("close");
  if (!raw_open || !raw_write || !raw_close) return;
  char text[1024];
  size_t used = 0;
  for (int kind = 0; kind < kind_count; ++kind)
    used += put_count_line(text + used, kind_names[kind], __atomic_load_n(&calls[kind], __ATOMIC_SEQ_CST));
  used += put_count_line(text + used, "injected", __atomic_load_n(&injected, __ATOMIC_SEQ_CST));
  used += put_count_line(text + used, "file_calls", __atomic_load_n(&file_calls, __ATOMIC_SEQ_CST));
  const int fd = raw_open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  raw_write(fd, text, used);
  raw_close(fd);
}

__attribute__((destructor)) static void write_counts_at_exit(void) { write_counts(); }

void _exit(int status) {
  write_counts();
  exit_fn real_exit;
  *(void**)(&real_exit) = real("_exit");
  real_exit(status);
  __builtin_unreachable();
}

void _Exit(int status) {
  write_counts();
  exit_fn real_exit;
  *(void**)(&real_exit) = real("_Exit");
  real_exit(status);
  __builtin_unreachable();
}

/* ---- open -------------------------------------------------------------- */

/* The mode argument is there only when the flags create a file. */
static int wants_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

#define OPEN_BODY(symbol)                           \
  mode_t mode = 0;                                  \
  if (wants_mode(flags)) {                          \
    va_list arguments;                              \
    va_start(arguments, flags);                     \
    mode = (mode_t)va_arg(arguments, int);          \
    va_end(arguments);                              \
  }                                                 \
  const unsigned long call = path_file_call_starts(path); \
  const int error_number = path_fault(kind_open, path); \
  if (error_number) FAIL_WITH(error_number);        \
  REAL(open_fn, symbol)                             \
  MADE(call, real_fn(path, flags, mode));

int open(const char* path, int flags, ...) { OPEN_BODY("open") }
int open64(const char* path, int flags, ...) { OPEN_BODY("open64") }

#define OPENAT_BODY(symbol)                         \
  mode_t mode = 0;                                  \
  if (wants_mode(flags)) {                          \
    va_list arguments;                              \
    va_start(arguments, flags);                     \
    mode = (mode_t)va_arg(arguments, int);          \
    va_end(arguments);                              \
  }                                                 \
  const unsigned long call = path_file_call_starts(path); \
  const int error_number = path_fault(kind_open, path); \
  if (error_number) FAIL_WITH(error_number);        \
  REAL(openat_fn, symbol)                           \
  MADE(call, real_fn(directory, path, flags, mode));

int openat(int directory, const char* path, int flags, ...) { OPENAT_BODY("openat") }
int openat64(int directory, const char* path, int flags, ...) { OPENAT_BODY("openat64") }

int creat(const char* path, mode_t mode) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_open, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(creat_fn, "creat")
  MADE(call, real_fn(path, mode));
}

int creat64(const char* path, mode_t mode) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_open, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(creat_fn, "creat64")
  MADE(call, real_fn(path, mode));
}

int __open_2(const char* path, int flags) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_open, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(open2_fn, "__open_2")
  MADE(call, real_fn(path, flags));
}

int __open64_2(const char* path, int flags) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_open, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(open2_fn, "__open64_2")
  MADE(call, real_fn(path, flags));
}

int __openat_2(int directory, const char* path, int flags) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_open, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(openat2_fn, "__openat_2")
  MADE(call, real_fn(directory, path, flags));
}

int __openat64_2(int directory, const char* path, int flags) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_open, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(openat2_fn, "__openat64_2")
  MADE(call, real_fn(directory, path, flags));
}

/* ---- unlink ------------------------------------------------------------ */

int unlink(const char* path) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_unlink, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(unlink_fn, "unlink")
  MADE(call, real_fn(path));
}

int unlinkat(int directory, const char* path, int flags) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_unlink, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(unlinkat_fn, "unlinkat")
  MADE(call, real_fn(directory, path, flags));
}

/* ---- read and pread ---------------------------------------------------- */

ssize_t read(int fd, void* buffer, size_t count) {
  const int error_number = fd_fault(kind_read, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(read_fn, "read")
  return real_fn(fd, buffer, count);
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_length) {
  const int error_number = fd_fault(kind_read, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(read_chk_fn, "__read_chk")
  return real_fn(fd, buffer, count, buffer_length);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  const int error_number = fd_fault(kind_pread, fd);
  if (error_number == fault_end_of_file) return 0;
  if (error_number) FAIL_WITH(error_number);
  REAL(pread_fn, "pread")
  return real_fn(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  const int error_number = fd_fault(kind_pread, fd);
  if (error_number == fault_end_of_file) return 0;
  if (error_number) FAIL_WITH(error_number);
  REAL(pread64_fn, "pread64")
  return real_fn(fd, buffer, count, offset);
}

ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t buffer_length) {
  const int error_number = fd_fault(kind_pread, fd);
  if (error_number == fault_end_of_file) return 0;
  if (error_number) FAIL_WITH(error_number);
  REAL(pread_chk_fn, "__pread_chk")
  return real_fn(fd, buffer, count, offset, buffer_length);
}

ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t offset, size_t buffer_length) {
  const int error_number = fd_fault(kind_pread, fd);
  if (error_number == fault_end_of_file) return 0;
  if (error_number) FAIL_WITH(error_number);
  REAL(pread64_chk_fn, "__pread64_chk")
  return real_fn(fd, buffer, count, offset, buffer_length);
}

/* ---- write and pwrite -------------------------------------------------- */

ssize_t write(int fd, const void* bytes, size_t count) {
  const unsigned long call = fd_file_call_starts(fd);
  const int error_number = fd_fault(kind_write, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(write_fn, "write")
  MADE(call, real_fn(fd, bytes, count));
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  const unsigned long call = fd_file_call_starts(fd);
  const int error_number = fd_fault(kind_pwrite, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(pwrite_fn, "pwrite")
  MADE(call, real_fn(fd, bytes, count, offset));
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  const unsigned long call = fd_file_call_starts(fd);
  const int error_number = fd_fault(kind_pwrite, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(pwrite64_fn, "pwrite64")
  MADE(call, real_fn(fd, bytes, count, offset));
}

/* ---- close, lseek, fcntl, ftruncate, fstat ----------------------------- */

int close(int fd) {
  const unsigned long call = fd_file_call_starts(fd);
  const int error_number = fd_fault(kind_close, fd);
  if (error_number) {
    /* A failing close still releases the descriptor, as on Linux. */
    REAL(close_fn, "close")
    real_fn(fd);
    FAIL_WITH(error_number);
  }
  REAL(close_fn, "close")
  MADE(call, real_fn(fd));
}

off_t lseek(int fd, off_t offset, int whence) {
  const int error_number = fd_fault(kind_lseek, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(lseek_fn, "lseek")
  return real_fn(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  const int error_number = fd_fault(kind_lseek, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(lseek64_fn, "lseek64")
  return real_fn(fd, offset, whence);
}

static int is_lock_command(int command) {
  return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK || command == F_OFD_SETLKW;
}

/* The third argument is an int or a pointer; passed on as a pointer-sized
 * value, as the C library's own wrapper reads it. */
#define FCNTL_BODY(symbol)                           \
  va_list arguments;                                 \
  va_start(arguments, command);                      \
  void* argument = va_arg(arguments, void*);         \
  va_end(arguments);                                 \
  const unsigned long call = is_lock_command(command) ? fd_file_call_starts(fd) : 0; \
  const int error_number = fd_fault(kind_fcntl, fd); \
  if (error_number) FAIL_WITH(error_number);         \
  REAL(fcntl_fn, symbol)                             \
  MADE(call, real_fn(fd, command, argument));

int fcntl(int fd, int command, ...) { FCNTL_BODY("fcntl") }
int fcntl64(int fd, int command, ...) { FCNTL_BODY("fcntl64") }

int ftruncate(int fd, off_t length) {
  const unsigned long call = fd_file_call_starts(fd);
  const int error_number = fd_fault(kind_ftruncate, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(ftruncate_fn, "ftruncate")
  MADE(call, real_fn(fd, length));
}

int ftruncate64(int fd, off64_t length) {
  const unsigned long call = fd_file_call_starts(fd);
  const int error_number = fd_fault(kind_ftruncate, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(ftruncate64_fn, "ftruncate64")
  MADE(call, real_fn(fd, length));
}

int fstat(int fd, struct stat* info) {
  const int error_number = fd_fault(kind_fstat, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(fstat_fn, "fstat")
  return real_fn(fd, info);
}

int fstat64(int fd, struct stat64* info) {
  const int error_number = fd_fault(kind_fstat, fd);
  if (error_number) FAIL_WITH(error_number);
  REAL(fstat64_fn, "fstat64")
  return real_fn(fd, info);
}

/* ---- truncate, rename, link --------------------------------------------- */

typedef int (*truncate_fn)(const char*, off_t);
typedef int (*truncate64_fn)(const char*, off64_t);
typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);
typedef int (*renameat2_fn)(int, const char*, int, const char*, unsigned);
typedef int (*link_fn)(const char*, const char*);
typedef int (*linkat_fn)(int, const char*, int, const char*, int);

int truncate(const char* path, off_t length) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_truncate, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(truncate_fn, "truncate")
  MADE(call, real_fn(path, length));
}

int truncate64(const char* path, off64_t length) {
  const unsigned long call = path_file_call_starts(path);
  const int error_number = path_fault(kind_truncate, path);
  if (error_number) FAIL_WITH(error_number);
  REAL(truncate64_fn, "truncate64")
  MADE(call, real_fn(path, length));
}

int rename(const char* from, const char* to) {
  const unsigned long call = path_file_call_starts(to);
  const int error_number = path_fault(kind_rename, to);
  if (error_number) FAIL_WITH(error_number);
  REAL(rename_fn, "rename")
  MADE(call, real_fn(from, to));
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) {
  const unsigned long call = path_file_call_starts(to);
  const int error_number = path_fault(kind_rename, to);
  if (error_number) FAIL_WITH(error_number);
  REAL(renameat_fn, "renameat")
  MADE(call, real_fn(from_directory, from, to_directory, to));
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned flags) {
  const unsigned long call = path_file_call_starts(to);
  const int error_number = path_fault(kind_rename, to);
  if (error_number) FAIL_WITH(error_number);
  REAL(renameat2_fn, "renameat2")
  MADE(call, real_fn(from_directory, from, to_directory, to, flags));
}

int link(const char* from, const char* to) {
  const unsigned long call = path_file_call_starts(to);
  const int error_number = path_fault(kind_link, to);
  if (error_number) FAIL_WITH(error_number);
  REAL(link_fn, "link")
  MADE(call, real_fn(from, to));
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  const unsigned long call = path_file_call_starts(to);
  const int error_number = path_fault(kind_link, to);
  if (error_number) FAIL_WITH(error_number);
  REAL(linkat_fn, "linkat")
  MADE(call, real_fn(from_directory, from, to_directory, to, flags));
}

/* ---- pthread_create ------------------------------------------------------ */

typedef int (*pthread_create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  const int error_number = count_call(kind_thread);
  if (error_number) return error_number;
  static pthread_create_fn real_fn = 0;
  if (!real_fn) *(void**)(&real_fn) = real("pthread_create");
  if (!real_fn) return ENOSYS;
  return real_fn(thread, attributes, start, argument);
}

/* ---- Listing a directory ---------------------------------------------- */

typedef DIR* (*opendir_fn)(const char*);
typedef DIR* (*fdopendir_fn)(int);
typedef struct dirent* (*readdir_fn)(DIR*);
typedef struct dirent64* (*readdir64_fn)(DIR*);

/* As REAL, for the functions that give a pointer. */
#define REAL_POINTER(type, name)                           \
  static type real_fn = 0;                                 \
  if (!real_fn) *(void**)(&real_fn) = real(name);          \
  if (!real_fn) {                                          \
    errno = ENOSYS;                                        \
    return 0;                                              \
  }

#define FAIL_POINTER_WITH(error_number) \
  do {                                  \
    errno = (error_number);             \
    return 0;                           \
  } while (0)

DIR* opendir(const char* path) {
  const int error_number = path_fault(kind_opendir, path);
  if (error_number) FAIL_POINTER_WITH(error_number);
  REAL_POINTER(opendir_fn, "opendir")
  return real_fn(path);
}

DIR* fdopendir(int fd) {
  const int error_number = count_call(kind_opendir);
  if (error_number) FAIL_POINTER_WITH(error_number);
  REAL_POINTER(fdopendir_fn, "fdopendir")
  return real_fn(fd);
}

struct dirent* readdir(DIR* listing) {
  const int error_number = count_call(kind_readdir);
  if (error_number) FAIL_POINTER_WITH(error_number);
  REAL_POINTER(readdir_fn, "readdir")
  return real_fn(listing);
}

struct dirent64* readdir64(DIR* listing) {
  const int error_number = count_call(kind_readdir);
  if (error_number) FAIL_POINTER_WITH(error_number);
  REAL_POINTER(readdir64_fn, "readdir64")
  return real_fn(listing);
}
