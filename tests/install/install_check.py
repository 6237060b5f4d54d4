#!/usr/bin/env python3
"""Checks what an install and the Debian package put in place.

  install_check.py prefix BUILD        cmake --install BUILD --prefix SCRATCH
  install_check.py destdir             make install DESTDIR=SCRATCH (PREFIX default and /usr)
  install_check.py package             make package, then the .deb listed and unpacked

Each mode checks that exactly the listed files are there with their modes,
that the installed programs run (the installed sample board's script runs
telward-check and telward on a copy of it), that the man pages render without
a warning, and that telward-check(1) documents exactly the options of
telward-check --help. The package mode also checks the package's fields and
runs lintian when it is installed.
"""
import argparse
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]

# Every file an install puts under its prefix, with its mode.
INSTALLED = {
    "bin/telward": 0o755,
    "bin/telward-check": 0o755,
    "share/man/man1/telward.1.gz": 0o644,
    "share/man/man1/telward-check.1.gz": 0o644,
    "share/doc/telward/README.md": 0o644,
    "share/doc/telward/copyright": 0o644,
    "share/doc/telward/changelog.gz": 0o644,
    "share/doc/telward/examples/logon.sh": 0o644,
    "share/doc/telward/examples/telward-node1": 0o644,
    "share/doc/telward/examples/LOGON.BAT": 0o644,
    "share/doc/telward/examples/try-sample-board.sh": 0o644,
    "share/doc/telward/examples/try-dos-sample-board.sh": 0o644,
    "share/doc/telward/examples/fail2ban/telward.conf": 0o644,
    "share/doc/telward/examples/fail2ban/telward-sample.log": 0o644,
    "share/doc/telward/examples/sample-board/board/gtuser.bbs": 0o644,
    "share/doc/telward/examples/sample-board/board/_user.ctl": 0o644,
    "share/doc/telward/examples/sample-board/board/SCHEDULE.BBS": 0o644,
    "share/doc/telward/examples/sample-board/board/NODELIST.BBS": 0o644,
    "share/doc/telward/examples/sample-board/program/TELWARD.FON": 0o644,
    "share/doc/telward/examples/sample-board/lists/TELWARD-mistakes.FON": 0o644,
    "share/doc/telward/examples/sample-board/msgs/MESSAGE.CTL": 0o644,
    "share/doc/telward/examples/sample-board/msgs/GTMSGS/00001.MES": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/GT.CNF": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/GTUSER.BBS": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/_USER.CTL": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/SCHEDULE.BBS": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/NODELIST.BBS": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/MSGS/MESSAGE.CTL": 0o644,
    "share/doc/telward/examples/sample-board-dos/BBS/MSGS/GTMSGS/00001.MES": 0o644,
    "share/doc/telward/examples/sample-board-dos/TELWARD/TELWARD.FON": 0o644,
}

PROGRAMS = ["telward", "telward-check"]


def check_companion(bin_dir, man_dir, version, report):
    """telward --version/--help, telward-check --help/--version, and the page
    telward-check(1) against the program's own help."""
    for program, option in (("telward", "--version"), ("telward-check", "--version")):
        # Without settings a screening would end with status 2: the version
        # must come without one.
        run = run_program([bin_dir / program, option], env=bare_environment())
        report.check(run.returncode == 0, f"{program} {option} exits with 0 (got {run.returncode})")
        report.check(version in run.stdout, f"{program} {option} prints {version}: {run.stdout!r}")
    for program in ("telward", "telward-check"):
        run = run_program([bin_dir / program, "--help"], env=bare_environment())
        report.check(run.returncode == 0 and run.stdout.strip(), f"{program} --help prints a usage and exits with 0")

    checker = bin_dir / "telward-check"
    main_help = run_program([checker, "--help"]).stdout
    commands = help_subcommands(main_help)
    report.check(commands, f"telward-check --help lists its subcommands:\n{main_help}")
    command_options = {}
    for command in commands:
        run = run_program([checker, command, "--help"])
        report.check(run.returncode == 0, f"telward-check {command} --help exits with 0")
        command_options[command] = help_options(run.stdout)

    page = man_page_outline(render_text(man_dir / "telward-check.1.gz"))
    documented = set(page["commands"])
    report.check(documented == set(commands),
                 f"telward-check(1) documents the subcommands {sorted(commands)}, not {sorted(documented)}")
    general = page["options"]
    for option in sorted(help_options(main_help) - general):
        report.fail(f"telward-check --help has {option}, which telward-check(1)'s OPTIONS lack")
    for option in sorted(general):
        everywhere = all(option in options for options in command_options.values()) and command_options
        report.check(option in help_options(main_help) or everywhere,
                     f"telward-check(1) documents {option}, which telward-check --help does not have")
    for command, options in command_options.items():
        own = page["commands"].get(command, set())
        for option in sorted(options - own - general):
            report.fail(f"telward-check {command} --help has {option}, undocumented in telward-check(1)")
        for option in sorted(own - options):
            report.fail(f"telward-check(1) documents {option} for {command}, which its --help lacks")


class Report:
    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        if not condition:
            self.fail(what)

    def fail(self, what):
        self.failures.append(what)
        print(f"FAIL: {what}", file=sys.stderr)

    def finish(self, mode):
        if self.failures:
            print(f"install_check {mode}: {len(self.failures)} failure(s)", file=sys.stderr)
            return 1
        print(f"install_check {mode}: all checks passed")
        return 0


def bare_environment():
    keep = ("PATH", "HOME", "LANG", "LC_ALL", "TMPDIR")
    return {name: os.environ[name] for name in keep if name in os.environ}


def make_environment():
    # A make started from make must not take its parent's jobserver.
    env = dict(os.environ)
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES"):
        env.pop(name, None)
    return env


def run_program(argv, env=None, timeout=120, **kwargs):
    return subprocess.run([str(a) for a in argv], env=env, capture_output=True, text=True,
                          timeout=timeout, **kwargs)


def project_version(build):
    cache = (build / "CMakeCache.txt").read_text()
    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.M)
    if not found:
        sys.exit(f"no project version in {build}/CMakeCache.txt")
    return found.group(1)


def check_tree(root, expected, report):
    """Exactly the expected files, with their modes, and no other entry; every
    directory on the way 0755."""
    found_files, found_dirs = {}, set()
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root).as_posix()
        mode = stat.S_IMODE(path.lstat().st_mode)
        if path.is_symlink() or not (path.is_dir() or path.is_file()):
            report.fail(f"{relative}: not a plain file or directory")
        elif path.is_dir():
            found_dirs.add(relative)
            report.check(mode == 0o755, f"{relative}/: mode {mode:o}, not 755")
        else:
            found_files[relative] = mode
    for name in sorted(set(found_files) - set(expected)):
        report.fail(f"{root}: {name} is installed but not listed")
    for name in sorted(set(expected) - set(found_files)):
        report.fail(f"{root}: {name} is missing")
    for name, mode in sorted(found_files.items()):
        if name in expected:
            report.check(mode == expected[name], f"{name}: mode {mode:o}, not {expected[name]:o}")
    needed_dirs = {Path(name).parents[i].as_posix() for name in expected
                   for i in range(len(Path(name).parents) - 1)}
    for name in sorted(found_dirs - needed_dirs):
        report.fail(f"{root}: the directory {name} holds none of the listed files")


def check_stripped(bin_dir, names, report):
    for name in names:
        kind = run_program(["file", "-b", bin_dir / name]).stdout
        report.check("ELF" in kind and ", stripped" in kind, f"{name} is a stripped program: {kind.strip()}")


def render_text(page_gz):
    """The page as a reader sees it, plain text, one paragraph a line as far
    as 200 columns allow (so that the outline below is easy to read)."""
    env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
    env.pop("MAN_KEEP_FORMATTING", None)
    run = run_program(["man", "-E", "ascii", "-l", page_gz], env=env)
    return re.sub(r".\x08", "", run.stdout)


def check_man_pages(man_dir, pages, report):
    for page in pages:
        page_gz = man_dir / f"{page}.1.gz"
        if not page_gz.is_file():
            report.fail(f"{page_gz} is missing")
            continue
        roff = gzip.decompress(page_gz.read_bytes())
        groff = run_program(["groff", "-ww", "-z", "-man"], input=roff.decode())
        report.check(groff.returncode == 0 and not groff.stderr,
                     f"groff -ww -z -man {page}(1) warns: {groff.stderr}")
        # What lintian runs, and what `man` itself shows.
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        man = run_program(["man", "--warnings", "-E", "UTF-8", "-Tutf8", "-Z", "-l", page_gz], env=env)
        report.check(man.returncode == 0 and not man.stderr, f"man --warnings -l {page}(1) warns: {man.stderr}")
        text = render_text(page_gz)
        report.check(re.search(rf"^NAME\n\s+{re.escape(page)} - ", text, re.M),
                     f"{page}(1) renders with its NAME line:\n{text[:400]}")


def man_page_outline(text):
    """Sections, the subsections of COMMANDS and the long options set as
    terms (a line of its own at the paragraph indent, starting with -)."""
    outline = {"options": set(), "commands": {}}
    section, command = None, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]*$", line):
            section, command = line, None
        elif section == "COMMANDS" and re.match(r"^ {3}\S", line):
            command = line.split()[0]
            outline["commands"][command] = set()
        elif re.match(r"^ {7}-", line):
            options = set(re.findall(r"--[A-Za-z][\w-]*", line))
            if section == "OPTIONS":
                outline["options"] |= options
            elif section == "COMMANDS" and command:
                outline["commands"][command] |= options
    return outline


def help_options(help_text):
    """The long options of a usage: every line whose first column starts with -."""
    options = set()
    for line in help_text.splitlines():
        column = re.match(r"^\s+(-\S.*?)(?:\s{2,}|$)", line)
        if column:
            options |= set(re.findall(r"--[A-Za-z][\w-]*", column.group(1)))
    return options


def help_subcommands(help_text):
    commands, inside = [], False
    for line in help_text.splitlines():
        if re.match(r"^\S.*:\s*$", line):
            inside = line.strip().lower().startswith("subcommands")
        elif inside and line.strip():
            commands.append(line.split()[0])
    return commands


def check_environment_documented(man_dir, report):
    """Every variable the run reads has its entry in telward(1)'s ENVIRONMENT;
    the drive variables, whose names the run forms from "TELWARD_DRIVE_" and
    a letter, have the entry "TELWARD_DRIVE_A ... TELWARD_DRIVE_Z"."""
    read, drives = set(), False
    for source in (SOURCE / "src").rglob("*.cpp"):
        if "check" not in source.relative_to(SOURCE / "src").parts:
            text = source.read_text(errors="replace")
            read |= set(re.findall(r'environment\("([A-Z_]+)"\)', text))
            drives |= '"TELWARD_DRIVE_"' in text
    report.check({"QWXPATH", "GTPATH"} <= read, f"the run's variables are found in src/: {sorted(read)}")
    text = render_text(man_dir / "telward.1.gz")
    environment = re.search(r"^ENVIRONMENT\n(.*?)^\S", text, re.M | re.S)
    terms = set(re.findall(r"^ {7}(\w+(?: \.\.\. \w+)?)$", environment.group(1) if environment else "", re.M))
    for name in sorted(read - terms):
        report.fail(f"telward(1) does not document the variable {name}")
    if drives and "TELWARD_DRIVE_A ... TELWARD_DRIVE_Z" not in terms:
        report.fail("telward(1) does not document the variables TELWARD_DRIVE_A ... TELWARD_DRIVE_Z")


def check_sample_board(root, scratch, report, script="try-sample-board.sh", log_glob="telward-sample-*/logs/TELWARD.LOG"):
    """A sample board of the installation, tried as its README says: the
    script copies it, the installed telward-check shows its checklist and
    the installed telward bans the sample caller with status 1."""
    env = dict(bare_environment(), TMPDIR=str(scratch), PATH=f"{root / 'bin'}:/usr/bin:/bin")
    env.pop("TELWARD_DELAY_SCALE", None)
    run = run_program(["sh", root / "share/doc/telward/examples" / script], env=env)
    output = f"{run.stdout}{run.stderr}"
    report.check(run.returncode == 1, f"{script} ends with telward's status 1, not {run.returncode}:\n{output}")
    report.check("telward ended with status 1" in run.stdout, f"{script}: the installed telward bans the sample caller:\n{output}")
    checklist = run.stdout.split("== telward:")[0]
    report.check(re.search(r"^ok +GTPATH +\S", checklist, re.M) and "TELWARD.FON" in checklist,
                 f"{script}: the installed telward-check shows the sample board's checklist:\n{output}")
    report.check(not re.search(r"^FAIL", checklist, re.M), f"{script}: the sample board's checklist fails nothing:\n{output}")
    logs = list(scratch.glob(log_glob))
    report.check(logs and b"JOHN SMITH" in logs[0].read_bytes(), f"{script}: the installed telward logged the incident")


def check_examples_as_documented(root, report):
    """The installed README's worked example of a DOS node is what the
    package ships as examples/telward-node1 and examples/LOGON.BAT: the same
    commands, line for line (the comments may differ)."""
    docs = root / "share/doc/telward"
    readme = (docs / "README.md").read_text()
    blocks = {
        "telward-node1": [block for block in re.findall(r"^```sh\n(.*?)^```$", readme, re.M | re.S)
                          if "unix /usr/local/bin/telward-node1" in block and block.startswith("#!")],
        "LOGON.BAT": re.findall(r"^```bat\n(.*?)^```$", readme, re.M | re.S),
    }
    comment = {"telward-node1": re.compile(r"^\s*#"), "LOGON.BAT": re.compile(r"^REM\b", re.I)}
    for name, found in blocks.items():
        if len(found) != 1:
            report.fail(f"the README shows the {name} of its worked example once, not {len(found)} times")
            continue
        shipped = (docs / "examples" / name).read_bytes().decode().replace("\r\n", "\n")
        def commands(text):
            return [line for line in text.splitlines() if line.strip() and not comment[name].match(line)]
        report.check(commands(found[0]) == commands(shipped),
                     f"examples/{name} holds the commands of the README's worked example:\n"
                     f"{commands(found[0])}\n{commands(shipped)}")


def check_logon_script(root, scratch, report):
    """The installed logon.sh, with its settings pointed at a scratch board
    whose board folder is missing: the run stops, and its stop lines reach
    the errors file the script names, never the script's own standard output
    or standard error (the caller's line); the caller is refused."""
    text = (root / "share/doc/telward/examples/logon.sh").read_text()
    program = scratch / "logon-program"
    program.mkdir()
    (program / "TELWARD.FON").write_bytes(b"025551234\r\n")
    errors = scratch / "logon.errors"
    settings = [
        (r"^PATH=.*$", f"PATH={root / 'bin'}:/usr/bin:/bin"),
        (r"^export QWXPATH=\S+", f"export QWXPATH={program}"),
        (r"^export GTPATH=\S+", f"export GTPATH={scratch / 'no-such-board'}"),
        (r"^export TELWARD_TERMINAL=\S+", "unset TELWARD_TERMINAL"),
        (r"^errors=\S+", f"errors={errors}"),
    ]
    for pattern, line in settings:
        text, count = re.subn(pattern, line.replace("\\", "\\\\"), text, count=1, flags=re.M)
        report.check(count == 1, f"logon.sh has a line {pattern} to set")
    script = scratch / "logon.sh"
    script.write_text(text)
    run = run_program(["sh", script], env=bare_environment(), stdin=subprocess.DEVNULL)
    report.check(run.returncode == 1, f"logon.sh refuses the caller of a failed screening, not {run.returncode}")
    report.check(run.stdout == "Sorry, this number may not call this board.\n" and run.stderr == "",
                 f"logon.sh shows the caller only its refusal:\n{run.stdout}{run.stderr}")
    logged = errors.read_text(errors="replace") if errors.is_file() else ""
    report.check("in module TELWARD  at address" in logged,
                 f"logon.sh keeps the stop lines in its errors file: {logged!r}")


def check_licence(copyright_file, report):
    """The installed copyright file: machine-readable, every file under the
    MIT licence of The TELWARD developers, its text that of LICENSE."""
    if not copyright_file.is_file():
        return
    text = copyright_file.read_text()
    report.check(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
                 "the copyright file is in the machine-readable format")
    report.check(re.search(r"^Files: \*\nCopyright: \d{4} The TELWARD developers\nLicense: MIT$", text, re.M),
                 f"the copyright file puts every file under the MIT licence of The TELWARD developers:\n{text[:400]}")
    paragraph = re.search(r"\n\nLicense: MIT\n((?: .*\n)+)", text)
    body = " ".join(line.strip() for line in paragraph.group(1).splitlines() if line.strip() != ".") if paragraph else ""
    licence = (SOURCE / "LICENSE").read_text()
    expected = " ".join(licence[licence.index("Permission"):].split())
    report.check(" ".join(body.split()) == expected, "the copyright file's MIT text is that of LICENSE")


def check_installed(root, version, scratch, report):
    check_tree(root, INSTALLED, report)
    man_dir = root / "share/man/man1"
    check_man_pages(man_dir, PROGRAMS, report)
    check_environment_documented(man_dir, report)
    changelog = root / "share/doc/telward/changelog.gz"
    if changelog.is_file():
        latest = gzip.decompress(changelog.read_bytes()).decode()
        report.check(latest.startswith(f"telward ({version}) "),
                     f"the changelog's latest entry is version {version}:\n{latest[:200]}")
    check_licence(root / "share/doc/telward/copyright", report)
    for script in ("logon.sh", "telward-node1"):
        shell = run_program(["sh", "-n", root / "share/doc/telward/examples" / script])
        report.check(shell.returncode == 0, f"the sample script {script} is valid sh: {shell.stderr}")
    batch = (root / "share/doc/telward/examples/LOGON.BAT").read_bytes()
    report.check(batch.endswith(b"\r\n") and batch.count(b"\n") == batch.count(b"\r\n"),
                 "the sample logon batch has DOS line ends")
    check_examples_as_documented(root, report)
    check_logon_script(root, scratch, report)
    check_sample_board(root, scratch, report)
    check_sample_board(root, scratch, report, "try-dos-sample-board.sh",
                       "telward-dos-sample-*/drive_c/BBS/LOGS/TELWARD.LOG")
    check_companion(root / "bin", man_dir, version, report)


def mode_prefix(args, report):
    build = args.build.resolve()
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        prefix = scratch / "prefix"
        run = run_program(["cmake", "--install", build, "--prefix", prefix])
        report.check(run.returncode == 0, f"cmake --install failed:\n{run.stdout}{run.stderr}")
        check_installed(prefix, project_version(build), scratch, report)


def mode_destdir(args, report):
    build = SOURCE / "build-release"
    for prefix in ("", "/usr"):
        with tempfile.TemporaryDirectory() as scratch:
            scratch = Path(scratch)
            destdir = scratch / "root"
            command = ["make", "-C", SOURCE, "install", f"DESTDIR={destdir}"]
            if prefix:
                command.append(f"PREFIX={prefix}")
            run = run_program(command, env=make_environment(), timeout=1800)
            report.check(run.returncode == 0, f"{' '.join(map(str, command))} failed:\n{run.stdout}{run.stderr}")
            root = destdir / (prefix or "/usr/local").lstrip("/")
            report.check(sorted(p.name for p in destdir.iterdir()) == ["usr"],
                         f"make install DESTDIR= writes only under usr/: {sorted(os.listdir(destdir))}")
            check_installed(root, project_version(build), scratch, report)
            check_stripped(root / "bin", PROGRAMS, report)


def mode_package(args, report):
    build = SOURCE / "build-release"
    run = run_program(["make", "-C", SOURCE, "package"], env=make_environment(), timeout=1800)
    report.check(run.returncode == 0, f"make package failed:\n{run.stdout}{run.stderr}")
    version = project_version(build)
    architecture = run_program(["dpkg", "--print-architecture"]).stdout.strip()
    deb = build / f"telward_{version}_{architecture}.deb"
    if not deb.is_file():
        report.fail(f"make package made no {deb.name}: {sorted(p.name for p in build.glob('*.deb'))}")
        return
    expected = INSTALLED

    fields = {name: run_program(["dpkg-deb", "-f", deb, name]).stdout.strip()
              for name in ("Package", "Version", "Architecture", "Maintainer", "Description", "Depends")}
    report.check(fields["Package"] == "telward", f"Package: {fields['Package']}")
    report.check(fields["Version"] == version, f"Version: {fields['Version']}, not {version}")
    report.check(fields["Architecture"] == architecture, f"Architecture: {fields['Architecture']}")
    report.check("@" in fields["Maintainer"], f"Maintainer: {fields['Maintainer']}")
    report.check(len(fields["Description"].splitlines()) > 1, "the description has a synopsis and a text")
    report.check(re.search(r"\blibc6\b", fields["Depends"]) and re.search(r"\blibstdc\+\+6\b", fields["Depends"]),
                 f"Depends computed from the libraries: {fields['Depends']!r}")

    # The listing: root owns everything; the same files and modes as unpacked.
    listing = run_program(["dpkg-deb", "-c", deb]).stdout
    listed = {}
    for line in listing.splitlines():
        permissions, owner, *_, name = line.split()
        report.check(owner == "root/root", f"{name} is owned by {owner}")
        if permissions.startswith("-"):
            listed[name.removeprefix("./usr/")] = permissions
    for name, mode in expected.items():
        report.check(listed.get(name) == stat.filemode(stat.S_IFREG | mode),
                     f"dpkg-deb -c lists {name} as {listed.get(name)}")
    report.check(set(listed) == set(expected), f"dpkg-deb -c lists {sorted(listed)}")

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        root = scratch / "root"
        run = run_program(["dpkg", "-x", deb, root])
        report.check(run.returncode == 0, f"dpkg -x failed: {run.stderr}")
        report.check(sorted(p.name for p in root.iterdir()) == ["usr"], "the package holds only /usr")
        check_installed(root / "usr", version, scratch, report)
        check_stripped(root / "usr/bin", PROGRAMS, report)

    if shutil.which("lintian"):
        lint = run_program(["lintian", "--fail-on", "error,warning", "--info", deb], timeout=600)
        print(lint.stdout, end="")
        report.check(lint.returncode == 0, f"lintian reports:\n{lint.stdout}{lint.stderr}")
    else:
        print("lintian is not installed: the package was not linted")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("prefix", "destdir", "package"))
    parser.add_argument("build", nargs="?", type=Path, help="the build to install (prefix mode)")
    args = parser.parse_args()
    if args.mode == "prefix" and not args.build:
        parser.error("prefix needs the build directory")
    report = Report()
    {"prefix": mode_prefix, "destdir": mode_destdir, "package": mode_package}[args.mode](args, report)
    return report.finish(args.mode)


if __name__ == "__main__":
    sys.exit(main())
