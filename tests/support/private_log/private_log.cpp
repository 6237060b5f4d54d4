// Runs a program in a private mount namespace in which /dev/log and the
// journal's socket are sockets of the test's own, or absent:
//
//   tw_private_log DEV_LOG JOURNAL -- PROGRAM [ARGUMENT...]
//
// DEV_LOG and JOURNAL are the paths of bound sockets, or "-" for none. /dev
// becomes a small file system of its own holding the usual device nodes
// (bound from the real /dev) and, when asked, /dev/log; /run becomes an
// empty one holding, when asked, the journal's socket. Nothing changes
// outside the namespace. Exits 125, with a reason on standard error, when
// the namespace cannot be made (not root, no namespaces in a container).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

constexpr int unavailable = 125;

[[noreturn]] void give_up(const char* what, const std::string& path) {
  std::fprintf(stderr, "tw_private_log: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(unavailable);
}

void make_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) give_up("cannot make", path);
  ::close(fd);
}

void bind_onto(const std::string& from, const std::string& onto, bool directory) {
  if (directory) {
    if (::mkdir(onto.c_str(), 0755) != 0 && errno != EEXIST) give_up("cannot make", onto);
  } else {
    make_file(onto);
  }
  if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND | (directory ? MS_REC : 0), nullptr) != 0)
    give_up("cannot bind onto", onto);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: tw_private_log DEV_LOG JOURNAL -- PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const std::string dev_log = argv[1];
  const std::string journal = argv[2];

  if (::unshare(CLONE_NEWNS) != 0) give_up("cannot unshare the mount namespace", "");
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) give_up("cannot make private", "/");

  // The real /dev stays reachable under a folder of the namespace's own
  // while the new /dev is made.
  char old_dev_template[] = "/tmp/tw_private_log.XXXXXX";
  const char* old_dev_dir = ::mkdtemp(old_dev_template);
  if (old_dev_dir == nullptr) give_up("cannot make", "/tmp/tw_private_log.XXXXXX");
  const std::string old_dev = old_dev_dir;
  if (::mount("/dev", old_dev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) give_up("cannot bind", "/dev");
  if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=755,size=64k") != 0) give_up("cannot mount tmpfs on", "/dev");
  for (const char* node : {"null", "zero", "full", "random", "urandom", "tty"}) {
    const std::string from = old_dev + "/" + node;
    if (::access(from.c_str(), F_OK) == 0) bind_onto(from, std::string("/dev/") + node, false);
  }
  for (const char* folder : {"pts", "shm"}) {
    const std::string from = old_dev + "/" + folder;
    struct stat info{};
    if (::stat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) bind_onto(from, std::string("/dev/") + folder, true);
  }
  if (::access("/dev/pts/ptmx", F_OK) == 0 && ::symlink("pts/ptmx", "/dev/ptmx") != 0) give_up("cannot link", "/dev/ptmx");
  if (::symlink("/proc/self/fd", "/dev/fd") != 0) give_up("cannot link", "/dev/fd");
  if (dev_log != "-") bind_onto(dev_log, "/dev/log", false);
  if (::umount2(old_dev.c_str(), MNT_DETACH) != 0) give_up("cannot unmount", old_dev);
  ::rmdir(old_dev.c_str());

  if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755,size=64k") != 0)
    give_up("cannot mount tmpfs on", "/run");
  if (journal != "-") {
    for (const char* folder : {"/run/systemd", "/run/systemd/journal"})
      if (::mkdir(folder, 0755) != 0) give_up("cannot make", folder);
    bind_onto(journal, "/run/systemd/journal/socket", false);
  }

  ::execve(argv[4], argv + 4, environ);
  std::fprintf(stderr, "tw_private_log: cannot run %s: %s\n", argv[4], std::strerror(errno));
  return 127;
}
