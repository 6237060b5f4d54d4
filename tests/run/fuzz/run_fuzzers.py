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
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
KEPT = os.path.join(SOURCE, "tests", "run", "fuzz", "corpus")


def targets_of(build):
    folder = os.path.join(build, "fuzz")
    names = sorted(name[len("fuzz_"):] for name in os.listdir(folder) if name.startswith("fuzz_"))
    if not names:
        sys.exit(f"no fuzz targets in {folder}: build them with cmake --build {build} --target fuzz_targets")
    return names


def run_target(build, target, limit, env):
    program = os.path.join(build, "fuzz", "fuzz_" + target)
    found = os.path.join(build, "fuzz", "corpus", target)
    crashes = os.path.join(build, "fuzz", "crashes")
    os.makedirs(found, exist_ok=True)
    os.makedirs(crashes, exist_ok=True)
    starts = [d for d in (os.path.join(KEPT, target), os.path.join(build, "fuzz", "seeds", target)) if os.path.isdir(d)]
    before = len(os.listdir(found))
    # Memory is bounded: a target that needs more than 1 GiB is a finding.
    command = [program, *limit, "-rss_limit_mb=1024", "-print_final_stats=1",
               f"-artifact_prefix={crashes}/{target}-", found, *starts]
    result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            errors="replace")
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
    args = parser.parse_args()
    limit = [f"-runs={args.runs}"] if args.runs is not None else [f"-max_total_time={args.seconds}"]
    # The whole-file readers write their scratch files per input: on a
    # memory file system when there is one.
    env = dict(os.environ)
    if os.access("/dev/shm", os.W_OK):
        env["TMPDIR"] = "/dev/shm"
    targets = targets_of(args.build)
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        running = [pool.submit(run_target, args.build, target, limit, env) for target in targets]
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
