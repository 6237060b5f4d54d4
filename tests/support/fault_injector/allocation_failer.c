/* A preload library that makes one chosen memory request fail, for the
 * allocation sweep.
 *
 *   TELWARD_ALLOCATION_FAIL=n
 *       The n-th allocation of the process (counting from 1) fails as an
 *       exhausted heap does: a null pointer and ENOMEM. Every other one goes
 *       through to the C library's allocator.
 *   TELWARD_ALLOCATION_COUNT_FILE=path
 *       When the process ends (normally, or through _exit / _Exit), the lines
 *       "allocations n" (the allocations counted) and "failed n" (how many
 *       were made to fail) are written there.
 *
 * Counted from main on: what static initialisers allocate before main runs
 * (a library's global tables) happens where no code of the program could
 * handle a failure, so the count starts as main is entered (the C
 * library's __libc_start_main is wrapped to hand it a main of this
 * library's, which switches counting on and calls the program's).
 *
 * Counted: malloc, calloc, realloc to a size above 0, aligned_alloc,
 * memalign, posix_memalign, valloc and pvalloc; free is not touched. C++'s
 * operator new reaches malloc through the dynamic symbol table in both
 * builds of the program: the test build links libstdc++ as a shared
 * library, whose operator new calls malloc through its PLT, and the release
 * build carries libstdc++ inside the executable, whose operator new calls
 * malloc through the executable's PLT. Either way the preloaded malloc
 * below is the one bound, so every allocation of the program is counted
 * (the sweep checks that by counting first). The C library's own requests
 * (opendir, fopen, a thread's TLS) are counted too.
 *
 * Not counted: the requests glibc's user and group lookups (getpwuid_r and
 * its kin, which telward-check uses to name a file's owner) make inside
 * the C library. Its name-service code does not survive a refused request
 * (an assertion in nss_database.c, or a crash): a fault of the C library
 * that no caller can handle, so those requests go through untouched.
 *
 * The real allocator is called by its glibc names (__libc_malloc, ...), not
 * looked up with dlsym, which may itself allocate. Not for a sanitizer
 * build: its allocator is its own, and memory from this one would reach its
 * free.
 */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "count_line.h"

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);

static unsigned long fail_at;      /* 0: none fails */
static unsigned long allocations;  /* counted so far */
static unsigned long failed;
static char count_file[4096];
static int settings_read;          /* 0, 1 while reading, 2 when read */
static int counts_written;
static int counting;               /* set as main is entered */
static __thread int in_lookup;     /* inside a user or group lookup */

/* getenv allocates nothing, so it may run inside the first malloc. */
static void read_settings(void) {
  int expected = 0;
  if (!__atomic_compare_exchange_n(&settings_read, &expected, 1, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    while (__atomic_load_n(&settings_read, __ATOMIC_SEQ_CST) != 2) {
    }
    return;
  }
  const char* fail = getenv("TELWARD_ALLOCATION_FAIL");
  unsigned long value = 0;
  for (const char* digit = fail; digit && *digit >= '0' && *digit <= '9'; ++digit)
    value = value * 10 + (unsigned long)(*digit - '0');
  fail_at = value;
  const char* counts = getenv("TELWARD_ALLOCATION_COUNT_FILE");
  if (counts && strlen(counts) < sizeof count_file) strcpy(count_file, counts);
  __atomic_store_n(&settings_read, 2, __ATOMIC_SEQ_CST);
}

/* Counts one allocation; true when it is the one to fail. */
static int fails_now(void) {
  if (!__atomic_load_n(&counting, __ATOMIC_SEQ_CST) || in_lookup) return 0;
  if (__atomic_load_n(&settings_read, __ATOMIC_SEQ_CST) != 2) read_settings();
  const unsigned long number = __atomic_add_fetch(&allocations, 1, __ATOMIC_SEQ_CST);
  if (number != fail_at) return 0;
  __atomic_add_fetch(&failed, 1, __ATOMIC_SEQ_CST);
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return fails_now() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return fails_now() ? NULL : __libc_calloc(count, size); }
void* realloc(void* old, size_t size) {
  /* realloc(p, 0) frees: not an allocation. */
  if (size == 0 || !fails_now()) return __libc_realloc(old, size);
  return NULL;
}
void* memalign(size_t alignment, size_t size) { return fails_now() ? NULL : __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
void* valloc(size_t size) { return fails_now() ? NULL : __libc_valloc(size); }
void* pvalloc(size_t size) { return fails_now() ? NULL : __libc_pvalloc(size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (fails_now()) return ENOMEM;
  void* memory = __libc_memalign(alignment, size);
  if (!memory) return ENOMEM;
  *out = memory;
  return 0;
}

/* ---- Counting from main on --------------------------------------------- */

typedef int (*main_fn)(int, char**, char**);
typedef int (*start_main_fn)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

static main_fn program_main;

static int counting_main(int argc, char** argv, char** environment) {
  read_settings();
  __atomic_store_n(&counting, 1, __ATOMIC_SEQ_CST);
  return program_main(argc, argv, environment);
}

int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  start_main_fn real_start;
  *(void**)(&real_start) = dlsym(RTLD_NEXT, "__libc_start_main");
  program_main = main;
  return real_start(counting_main, argc, argv, init, fini, rtld_fini, stack_end);
}

/* ---- User and group lookups, left alone ------------------------------------ */

#define LOOKUP(name, key_type, entry_type)                                                     \
  typedef int (*name##_fn)(key_type, entry_type*, char*, size_t, entry_type**);                   \
  int name(key_type key, entry_type* entry, char* buffer, size_t size, entry_type** found) {      \
    name##_fn real_fn;                                                                           \
    *(void**)(&real_fn) = dlsym(RTLD_NEXT, #name);                                               \
    if (!real_fn) return ENOSYS;                                                                 \
    ++in_lookup;                                                                                 \
    const int result = real_fn(key, entry, buffer, size, found);                                 \
    --in_lookup;                                                                                 \
    return result;                                                                               \
  }

LOOKUP(getpwuid_r, uid_t, struct passwd)
LOOKUP(getpwnam_r, const char*, struct passwd)
LOOKUP(getgrgid_r, gid_t, struct group)
LOOKUP(getgrnam_r, const char*, struct group)

/* ---- The count file ---------------------------------------------------- */

static void write_counts(void) {
  if (__atomic_load_n(&settings_read, __ATOMIC_SEQ_CST) != 2) read_settings();
  if (count_file[0] == '\0' || __atomic_exchange_n(&counts_written, 1, __ATOMIC_SEQ_CST)) return;
  char text[128];
  size_t used = put_count_line(text, "allocations", __atomic_load_n(&allocations, __ATOMIC_SEQ_CST));
  used += put_count_line(text + used, "failed", __atomic_load_n(&failed, __ATOMIC_SEQ_CST));
  const int fd = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (write(fd, text, used) < 0) {
  }
  close(fd);
}

__attribute__((destructor)) static void write_counts_at_exit(void) { write_counts(); }

/* The process ends at once after these: the system call itself, so that
 * nothing needs looking up. */
void _exit(int status) {
  write_counts();
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

void _Exit(int status) { _exit(status); }
