// The fault injector: the probe program runs the host file layer under it,
// and each injected system error must reach the probe as its stop text.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

#include "support/fixtures.h"

namespace telward {
namespace {

using support::ProcessResult;
using support::read_counts;
using support::run_process;
using support::ScratchDir;

const char* const kinds[] = {"open",   "unlink", "read",  "pread", "write",     "pwrite",
                             "close",  "lseek",  "fcntl", "ftruncate", "fstat"};

// Runs the probe in `dir` with the injector preloaded and `extra` added to
// its environment.
ProcessResult run_probe(const ScratchDir& dir, const std::map<std::string, std::string>& extra = {},
                        bool preload = true) {
  std::map<std::string, std::string> env = extra;
  env["TELWARD_PROBE_DIR"] = dir.path;
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  if (preload) env["LD_PRELOAD"] = TELWARD_FAULT_INJECTOR;
  return run_process(TELWARD_FAULT_PROBE, env, 30);
}

TEST(FaultInjector, WithoutAFaultNothingFails) {
  struct Case {
    const char* name;
    bool preload;
  };
  const Case cases[] = {{"probe alone", false}, {"under the injector", true}};
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProcessResult result = run_probe(dir, {}, c.preload);
    EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "ok\n") << c.name;
    EXPECT_EQ(result.err, "") << c.name;
  }
}

TEST(FaultInjector, TheChosenCallFailsWithTheChosenError) {
  struct Case {
    const char* fault;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"write:2:ENOSPC", 2, "stop: Disk full\n"},
      {"write:4:ENOSPC", 2, "stop: Disk full\n"},
      {"write:3:28", 2, "stop: Disk full\n"},  // by number (ENOSPC on Linux)
      {"write:1:EIO", 2, "stop: Disk-media error\n"},
      {"open:1:EACCES", 2, "stop: Permission denied\n"},
      {"open:1:ENOENT", 2, "stop: File not found\n"},
      {"open:3:EMFILE", 2, "stop: Too many files\n"},
      {"read:1:EIO", 2, "stop: Disk-media error\n"},
      {"read:2:ENXIO", 2, "stop: Disk not ready\n"},
      {"pread:1:EIO", 2, "stop: Disk-media error\n"},
      {"pwrite:1:EDQUOT", 2, "stop: Disk full\n"},
      {"close:1:EIO", 2, "stop: Disk-media error\n"},
      {"fcntl:1:ENOLCK", 2, "stop: Device I/O error\n"},
      {"ftruncate:1:EROFS", 2, "stop: Path/File access error\n"},
      {"fstat:1:ENOMEM", 2, "stop: Out of memory\n"},
      {"unlink:1:EBUSY", 2, "stop: Path/File access error\n"},
      {"write:99:EIO,unlink:2:ENOENT", 2, "stop: File not found\n"},
      // Past the last call of its kind, or a kind the layer never calls.
      {"write:5:ENOSPC", 0, ""},
      {"lseek:1:EIO", 0, ""},
      // An interrupted call is made again.
      {"open:1:EINTR", 0, ""},
      {"read:1:EINTR", 0, ""},
      {"pread:1:EINTR", 0, ""},
      {"write:1:EINTR", 0, ""},
      {"pwrite:1:EINTR", 0, ""},
      {"fcntl:1:EINTR", 0, ""},
      {"close:1:EINTR", 0, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProcessResult result = run_probe(dir, {{"TELWARD_FAULT", c.fault}});
    EXPECT_EQ(result.status, c.status) << c.fault << ": " << result.err;
    EXPECT_EQ(result.err, c.err) << c.fault;
  }
}

TEST(FaultInjector, PathsUnderProcSysAndDevAreNotCounted) {
  struct Case {
    const char* path;  // "" for a file in the probe's directory
    const char* out;
    const char* err;
  };
  // The first counted open fails: the existence test's own open when its
  // path counts, else the probe's first open, which creates its file.
  const Case cases[] = {
      {"", "exists no\nok\n", ""},
      {"\\dev\\null", "exists yes\n", "stop: File not found\n"},
      {"\\proc\\self\\status", "exists yes\n", "stop: File not found\n"},
      {"\\sys\\devices\\system\\cpu\\online", "exists yes\n", "stop: File not found\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    support::write_file(dir / "HERE.TXT", "x");
    const std::string path = *c.path ? c.path : dir.path + "\\HERE.TXT";
    const ProcessResult result =
        run_probe(dir, {{"TELWARD_FAULT", "open:1:ENOENT"}, {"TELWARD_PROBE_EXISTS", path}});
    EXPECT_EQ(result.out, c.out) << path;
    EXPECT_EQ(result.err, c.err) << path;
  }
}

TEST(FaultInjector, AMisspeltFaultEndsTheProcess) {
  struct Case {
    const char* fault;
    const char* complaint;
  };
  const Case cases[] = {
      {"wrte:1:EIO", "unknown kind"},
      {"write:0:EIO", "count from 1"},
      {"write:x:EIO", "bad call number"},
      {"write:1:ENOPE", "unknown errno"},
      {"write:1", "expected kind:k:errno"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProcessResult result = run_probe(dir, {{"TELWARD_FAULT", c.fault}});
    EXPECT_EQ(result.status, 125) << c.fault;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << c.fault << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.fault;
  }
}

TEST(FaultInjector, CountFileListsTheCallsOfACleanRun) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string count_file = elsewhere / "counts";
  const ProcessResult result = run_probe(dir, {{"TELWARD_FAULT_COUNT_FILE", count_file}});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto counts = read_counts(count_file);
  for (const char* kind : kinds) EXPECT_EQ(counts.count(kind), 1u) << kind;
  // Three lines written and one appended, each line with its CR LF in one
  // write.
  EXPECT_EQ(counts.at("write"), 4u);
  EXPECT_EQ(counts.at("unlink"), 2u);
  EXPECT_EQ(counts.at("ftruncate"), 1u);
  EXPECT_EQ(counts.at("lseek"), 0u);
  EXPECT_EQ(counts.at("open"), counts.at("close")) << "every file opened is closed";
  EXPECT_EQ(counts.at("injected"), 0u);
}

TEST(FaultInjector, CountFileIsWrittenWhenTheRunStops) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string count_file = elsewhere / "counts";
  const ProcessResult result =
      run_probe(dir, {{"TELWARD_FAULT", "write:2:ENOSPC"}, {"TELWARD_FAULT_COUNT_FILE", count_file}});
  ASSERT_EQ(result.status, 2) << result.err;
  const auto counts = read_counts(count_file);
  EXPECT_EQ(counts.at("write"), 2u);
  EXPECT_EQ(counts.at("injected"), 1u);
}

// The kill mode: the process dies by SIGKILL exactly at the chosen file
// call, on the chosen side of it, and not at all past its last one.
TEST(FaultInjector, TheKillComesAtTheChosenFileCall) {
  ScratchDir counting;
  ScratchDir elsewhere;
  const std::string count_file = elsewhere / "counts";
  ASSERT_EQ(run_probe(counting, {{"TELWARD_FAULT_COUNT_FILE", count_file}}).status, 0);
  const unsigned long calls = read_counts(count_file).at("file_calls");
  // The probe's first file call creates PROBE.TXT.
  ASSERT_GT(calls, 4u);
  struct Case {
    std::string kill;
    int status;
    bool first_file_made;
  };
  const Case cases[] = {
      {"before:1", 128 + SIGKILL, false},
      {"after:1", 128 + SIGKILL, true},
      {"after:" + std::to_string(calls), 128 + SIGKILL, false},  // the last deletion made
      {"before:" + std::to_string(calls + 1), 0, false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProcessResult result = run_probe(dir, {{"TELWARD_KILL", c.kill}});
    EXPECT_EQ(result.status, c.status) << c.kill << ": " << result.err;
    EXPECT_EQ(support::path_exists(dir / "PROBE.TXT"), c.first_file_made) << c.kill;
  }
  for (const char* misspelt : {"sideways:1", "before:0", "after:x", "before:"}) {
    ScratchDir dir;
    EXPECT_EQ(run_probe(dir, {{"TELWARD_KILL", misspelt}}).status, 125) << misspelt;
  }
}

// Every call the probe makes, failed in turn, stops it with the text of
// that error: none is left unchecked.
TEST(FaultInjector, EveryCallOfACleanRunIsChecked) {
  ScratchDir counting;
  ScratchDir elsewhere;
  const std::string count_file = elsewhere / "counts";
  ASSERT_EQ(run_probe(counting, {{"TELWARD_FAULT_COUNT_FILE", count_file}}).status, 0);
  const auto counts = read_counts(count_file);
  for (const char* kind : kinds) {
    const unsigned long made = counts.at(kind);
    for (unsigned long call = 1; call <= made + 1; ++call) {
      ScratchDir dir;
      const std::string fault = std::string(kind) + ":" + std::to_string(call) + ":EIO";
      const ProcessResult result = run_probe(dir, {{"TELWARD_FAULT", fault}});
      if (call <= made) {
        EXPECT_EQ(result.status, 2) << fault << ": " << result.out << result.err;
        EXPECT_EQ(result.err, "stop: Disk-media error\n") << fault;
      } else {
        EXPECT_EQ(result.status, 0) << fault << ": " << result.err;
      }
    }
  }
}

}  // namespace
}  // namespace telward
