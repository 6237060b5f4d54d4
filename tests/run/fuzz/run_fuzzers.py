#!/usr/bin/env python3
"""Runs every libFuzzer target of a fuzz build with its corpus and prints one
line per target: inputs run, coverage gained, inputs found, crashes.

A target starts from its kept inputs (tests/run/fuzz/corpus/TARGET, for the
line parsers) or its seeds (BUILD/fuzz/seeds/TARGET, written by the record
writers at build time for the whole-file readers), and from the inputs it
found before in BUILD/fuzz/corpus/TARGET, where new ones go: the repository
is left alone unless --keep merges the new inputs that add coverage into
tests/run/fuzz/corpus/TARGET. A crashing input is kept as
BUILD/fuzz/crashes/TARGET-crash-...; the status is 1 when any target crashed.

With --seconds, the time goes where inputs are still found: each target
gets its WEIGHTS share of the seconds (the small line parsers, which found
no new input in hundreds of millions of runs, a tenth; every whole-file
target, the screening loop among them, the whole). An input that runs
longer than --timeout seconds is a finding, as is one that needs more than
1 GiB. A target runs with a scratch folder of its own (TMPDIR), removed when
it ends however it ended, so a crash leaves no board behind; and with the
dictionary of its files' words (tests/run/fuzz/dictionaries).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
KEPT = os.path.join(SOURCE, "tests", "run", "fuzz", "corpus")
DICTIONARIES = os.path.join(SOURCE, "tests", "run", "fuzz", "dictionaries")

# The share of --seconds each target gets (1 when not named).
WEIGHTS = {"split_caller_line": 0.1, "board_config_line": 0.1, "schedule_line": 0.1, "node_line": 0.1,
           "user_record": 0.1, "line_matches": 0.1}
# Each target's dictionary (none when not named).
DICTIONARY_OF = {"message_base": "posting", "report_file": "posting", "banned_list": "text_files",
                 "screening_list": "text_files", "current_caller": "text_files", "board_config": "text_files",
                 "incident_log": "text_files", "user_file": "text_files"}


def targets_of(build):
    folder = os.path.join(build, "fuzz")
    names = sorted(name[len("fuzz_"):] for name in os.listdir(folder) if name.startswith("fuzz_"))
    if not names:
        sys.exit(f"no fuzz targets in {folder}: build them with cmake --build {build} --target fuzz_targets")
    return names


def limit_of(target, args):
    if args.runs is not None:
        return [f"-runs={args.runs}"] + ([f"-max_total_time={args.most_seconds}"] if args.most_seconds else [])
    return [f"-max_total_time={max(1, round(args.seconds * WEIGHTS.get(target, 1)))}"]


def run_target(build, target, args, scratch_root):
    program = os.path.join(build, "fuzz", "fuzz_" + target)
    found = os.path.join(build, "fuzz", "corpus", target)
    crashes = os.path.join(build, "fuzz", "crashes")
    os.makedirs(found, exist_ok=True)
    os.makedirs(crashes, exist_ok=True)
    starts = [d for d in (os.path.join(KEPT, target), os.path.join(build, "fuzz", "seeds", target)) if os.path.isdir(d)]
    before = len(os.listdir(found))
    # Memory and time are bounded: an input that needs more than 1 GiB or
    # runs longer than the timeout is a finding.
    command = [program, *limit_of(target, args), "-rss_limit_mb=1024", f"-timeout={args.timeout}",
               "-print_final_stats=1", f"-artifact_prefix={crashes}/{target}-"]
    if target in DICTIONARY_OF:
        command.append(f"-dict={os.path.join(DICTIONARIES, DICTIONARY_OF[target] + '.dict')}")
    command += [found, *starts]
    # The checks' scratch board lives in a folder of this target's own, gone
    # when the target ends, an abort or a sanitizer's kill included.
    env = dict(os.environ)
    env["TMPDIR"] = tempfile.mkdtemp(prefix=f"telward-fuzz-{target}-", dir=scratch_root)
    try:
        result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                errors="replace")
    finally:
        shutil.rmtree(env["TMPDIR"], ignore_errors=True)
    log = result.stderr
    runs = re.findall(r"stat::number_of_executed_units:\s*(\d+)", log)
    inited = re.search(r"INITED cov: (\d+)", log)
    cov = re.findall(r"cov: (\d+)", log)
    gained = int(cov[-1]) - int(inited.group(1)) if inited and cov else 0
    line = (f"{target:18} {int(runs[-1]) if runs else 0:>9} inputs, coverage {cov[-1] if cov else '?':>5}"
            f" (+{gained}), {len(os.listdir(found)) - before} new inputs, ")
    crashed = result.returncode != 0
    if not crashed:
        return False, line + "no crash"
    artifact = re.findall(r"Test unit written to (\S+)", log)
    line += "CRASH: " + (artifact[-1] if artifact else f"status {result.returncode}")
    # The broken promise as the target printed it, else the sanitizer's report.
    for pattern in (rf"^{target}: .*$", r"^==\d+==ERROR: .*$", r"^SUMMARY: .*$"):
        detail = re.search(pattern, log, re.M)
        if detail:
            return True, line + "\n    " + detail.group(0)
    return True, line


def keep(build, target):
    found = os.path.join(build, "fuzz", "corpus", target)
    kept = os.path.join(KEPT, target)
    os.makedirs(kept, exist_ok=True)
    subprocess.run([os.path.join(build, "fuzz", "fuzz_" + target), "-merge=1", kept, found],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="the fuzz build folder")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--runs", type=int, help="inputs per target")
    group.add_argument("--seconds", type=int, help="time per target")
    parser.add_argument("--jobs", type=int, default=1, help="targets run at the same time")
    parser.add_argument("--keep", action="store_true", help="merge new inputs into tests/run/fuzz/corpus")
    parser.add_argument("--timeout", type=int, default=10, help="seconds an input may take")
    parser.add_argument("--most-seconds", type=int, help="with --runs: stop a target after this many seconds")
    parser.add_argument("--only", nargs="+", metavar="TARGET", help="run these targets only")
    args = parser.parse_args()
    # The whole-file readers write their scratch files per input: on a
    # memory file system when there is one.
    scratch_root = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    targets = targets_of(args.build)
    if args.only:
        unknown = sorted(set(args.only) - set(targets))
        if unknown:
            sys.exit(f"no such fuzz targets: {' '.join(unknown)}")
        targets = [target for target in targets if target in args.only]
    # The longest first, so that the short ones fill in beside them.
    targets.sort(key=lambda target: -WEIGHTS.get(target, 1))
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        running = [pool.submit(run_target, args.build, target, args, scratch_root) for target in targets]
        for done in concurrent.futures.as_completed(running):
            results.append(done.result())
            print(results[-1][1], flush=True)
    if args.keep:
        for target in targets:
            keep(args.build, target)
        print(f"new inputs that add coverage merged into {KEPT}")
    return 1 if any(crashed for crashed, _ in results) else 0


if __name__ == "__main__":
    sys.exit(main())
