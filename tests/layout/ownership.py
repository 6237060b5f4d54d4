#!/usr/bin/env python3
"""Holds the table "Who owns what" of docs/architecture.md to the sources.

For every row, each call of its third column ("`sigaction`", "`F_SETFL`",
"`std::thread`") may be made only in the modules of its second column
("`host/stop_signals`": src/host/stop_signals.h and .cpp), and each such
call is made in at least one of them, so that the table can neither be
broken nor go stale. A plain name is a call written `::name(`; a name in
capitals is a constant, and one with `::` a qualified name, matched as a
word. Comments are left out. No code outside src/host makes a system call
(`::name(`) at all. The teardown in host_console.cpp runs in the order the
document's numbered list gives.

    python3 ownership.py <the project's root>
    python3 ownership.py --self-test
"""
import os
import re
import sys
import tempfile

TABLE_HEADING = "## Who owns what"


def strip_comments(text):
    """The code without // and /* */ comments and without string literals."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"//[^\n]*", "", text)


def call_pattern(name):
    if "::" in name or re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
        return re.compile(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"(?![A-Za-z0-9_])")
    return re.compile(r"(?<![A-Za-z0-9_>.])::" + re.escape(name) + r"\s*\(")


def read_table(document):
    """The rows of the table: (resource, owners, calls)."""
    start = document.find(TABLE_HEADING)
    if start < 0:
        return None
    rows = []
    in_table = False
    for line in document[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 3 or cells[0] == "Resource" or set(cells[0]) <= set("-: "):
            continue
        owners = re.findall(r"`((?:pc|host|text|board|report|screening|msgbase|console|dates|run|check)/[a-z_0-9]+)(?:\.h)?`",
                            cells[1])
        # What stands in parentheses is a note, not a call.
        calls = re.findall(r"`([^`]+)`", re.sub(r"\([^)]*\)", "", cells[2]))
        rows.append((cells[0], owners, calls))
    return rows


def read_teardown(document):
    """The numbered list after the table: the teardown's steps, in order."""
    start = document.find(TABLE_HEADING)
    return re.findall(r"^\d+\. ([^\n]*)", document[start:], flags=re.M) if start >= 0 else []


# What each step of the teardown is in the code of give_back, in the order
# the document gives them (its words, then the call).
TEARDOWN_CALLS = [
    ("speaker", "speaker_silence("),
    ("writer switched off", "terminal.give_back("),
    ("exit S", "log.write_last("),
]


def sources(root):
    found = {}
    for folder, _, names in os.walk(os.path.join(root, "src")):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, os.path.join(root, "src"))
                with open(path, encoding="latin-1") as text:
                    found[relative] = strip_comments(text.read())
    return found


def check(root):
    problems = []
    doc_path = os.path.join(root, "docs", "architecture.md")
    try:
        with open(doc_path, encoding="utf-8") as text:
            document = text.read()
    except OSError as error:
        return ["cannot read docs/architecture.md: %s" % error]
    rows = read_table(document)
    if not rows:
        return ["docs/architecture.md has no table under \"%s\"" % TABLE_HEADING]
    code = sources(root)
    modules = {os.path.splitext(path)[0] for path in code}
    for resource, owners, calls in rows:
        if not owners:
            problems.append("%s: the row names no owner module" % resource)
        for owner in owners:
            if owner not in modules:
                problems.append("%s: the owner %s is no module of src/" % (resource, owner))
        for call in calls:
            pattern = call_pattern(call)
            users = sorted(path for path, text in code.items() if pattern.search(text))
            strays = [path for path in users if os.path.splitext(path)[0] not in owners]
            for path in strays:
                problems.append("%s: src/%s uses %s, which only %s may" % (resource, path, call, ", ".join(owners)))
            if not any(os.path.splitext(path)[0] in owners for path in users):
                problems.append("%s: no owner (%s) uses %s any more" % (resource, ", ".join(owners), call))
    system_call = re.compile(r"(?<![A-Za-z0-9_>.])::[a-z_][a-z_0-9]*\s*\(")
    for path, text in sorted(code.items()):
        if not path.startswith("host/") and system_call.search(text):
            problems.append("src/%s makes a system call (%s), which only src/host may"
                            % (path, system_call.search(text).group(0).strip()))
    steps = read_teardown(document)
    console = code.get(os.path.join("host", "host_console.cpp"), "")
    body = re.search(r"void give_back\(HostConsoleState& s[^{]*\{(.*?)\n\}", console, flags=re.S)
    if not body:
        problems.append("host/host_console.cpp has no give_back(HostConsoleState& ...) to hold the teardown to")
    else:
        said = []
        for words, call in TEARDOWN_CALLS:
            step = next((i for i, text in enumerate(steps) if words in text), None)
            at = body.group(1).find(call)
            if step is None:
                problems.append("the teardown's list names no step with \"%s\"" % words)
            elif at < 0:
                problems.append("give_back makes no %s" % call)
            else:
                said.append((step, at, call))
        in_document = [call for _, _, call in sorted(said)]
        in_code = [call for _, _, call in sorted(said, key=lambda entry: entry[1])]
        if in_document != in_code:
            problems.append("the teardown runs %s, the document says %s" % (in_code, in_document))
    return problems


def self_test():
    """The check on small trees: one that follows the table, and each kind
    of fault, which must be named."""
    table = (
        "# A\n\n## Who owns what\n\n"
        "| Resource | Owner | Calls made there alone | Everyone else |\n|---|---|---|---|\n"
        "| Signals | `host/stop_signals` | `sigaction` `SIG_SETMASK` (not `write`) | - |\n"
        "| Threads | `host/host_thread` | `std::thread` | - |\n\n"
        "1. the speaker silenced;\n2. the writer switched off;\n3. the \"exit S\" frame.\n")
    console = ("void give_back(HostConsoleState& s, int x) {\n  speaker_silence(1);\n"
               "  s.terminal.give_back();\n  s.log.write_last(0);\n}\n")
    good = {
        "docs/architecture.md": table,
        "src/host/stop_signals.cpp": "void f() { ::sigaction(1, 0, 0); int m = SIG_SETMASK; }\n",
        "src/host/host_thread.cpp": "std::thread t; // a ::sigaction( in a comment is no call\n",
        "src/host/host_console.cpp": console,
        "src/run/run.cpp": "void g() { std::string s = \"::sigaction(\"; s.size(); }\n",
    }
    cases = [
        ("follows", {}, None),
        ("a call outside its owner", {"src/host/process.cpp": "void h() { ::sigaction(2, 0, 0); }\n"},
         "src/host/process.cpp uses sigaction"),
        ("a constant outside its owner", {"src/host/files.cpp": "int m = SIG_SETMASK;\n"},
         "src/host/files.cpp uses SIG_SETMASK"),
        ("a stale row", {"src/host/host_thread.cpp": "int nothing;\n"}, "no owner (host/host_thread) uses std::thread"),
        ("an owner that is gone", {"src/host/stop_signals.cpp": None}, "the owner host/stop_signals is no module"),
        ("a system call above the host layer", {"src/run/run.cpp": "void g() { ::isatty(0); }\n"},
         "src/run/run.cpp makes a system call"),
        ("the teardown in another order",
         {"src/host/host_console.cpp": console.replace("  speaker_silence(1);\n", "").replace(
             "s.log.write_last", "speaker_silence(1);\n  s.log.write_last")},
         "the teardown runs"),
        ("no table", {"docs/architecture.md": "# A\n"}, "has no table"),
    ]
    failures = 0
    for name, changes, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            files = dict(good)
            files.update(changes)
            for path, text in files.items():
                if text is None:
                    continue
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)
            problems = check(root)
            if expected is None and problems:
                print("ownership self-test: %s: expected no problem, got %s" % (name, problems))
                failures += 1
            elif expected is not None and not any(expected in problem for problem in problems):
                print("ownership self-test: %s: expected \"%s\", got %s" % (name, expected, problems))
                failures += 1
    print("ownership self-test: %d of %d cases as expected" % (len(cases) - failures, len(cases)))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(sys.argv[1])
    for problem in problems:
        print("ownership: " + problem)
    if not problems:
        print("ownership: every row of the table holds")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
