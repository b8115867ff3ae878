#!/usr/bin/python3
"""Plants small faults in the program's sources, one at a time, and counts those the tests catch.

The faults are the slips of a maintainer in a hurry: a flipped or loosened comparison, && for ||,
a dropped negation, an off-by-one, true for false, a forgotten call. They are chosen at random
(from a seed, so a round can be repeated) among every place in src/ where one applies, so that
nobody who wrote the tests chooses them. A fault that does not build is passed over and another
is drawn. Run it on a tree of its own (git worktree), never on one you are editing: the source
is changed while a fault is tested.

    tools/plant_faults.py --build DIR [--count 30] [--seed 1] [--exclude REGEX] [--report FILE]

DIR is a configured build folder of this tree. Each fault: rebuild, then ctest (less the cases
--exclude names); caught when ctest fails, "hang" when a case runs into its time limit (the
fault is found, but only after minutes).
"""
import argparse
import pathlib
import random
import re
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent

# (name, pattern, replacement): applied to one match on one line, outside strings and comments.
OPERATORS = [
    ("< to <=", r"(?<![<\-])<(?![<=])", "<="),
    ("<= to <", r"<=", "<"),
    ("> to >=", r"(?<![\->])>(?![>=])", ">="),
    (">= to >", r">=", ">"),
    ("== to !=", r"==", "!="),
    ("!= to ==", r"!=", "=="),
    ("&& to ||", r"&&", "||"),
    ("|| to &&", r"\|\|", "&&"),
    ("a negation dropped", r"!(?=[\w(])", ""),
    ("+ 1 dropped", r" \+ 1\b", ""),
    ("- 1 dropped", r" - 1\b", ""),
    ("true to false", r"\btrue\b", "false"),
    ("false to true", r"\bfalse\b", "true"),
]
CALL_LINE = re.compile(r"^\s+[\w:.>\-]+(\(.*\))?(->|\.)?[\w:]*\(.*\);\s*$")
STRING = re.compile(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'')


def code_part(line):
    """The line with its strings blanked and its comment cut, so that no fault lands there."""
    blanked = STRING.sub(lambda m: " " * len(m.group(0)), line)
    cut = blanked.find("//")
    return blanked if cut < 0 else blanked[:cut]


def candidates():
    found = []
    for path in sorted((ROOT / "src").rglob("*.cpp")):
        lines = path.read_text(encoding="utf-8").split("\n")
        for number, line in enumerate(lines):
            stripped = line.strip()
            if not stripped or stripped.startswith(("#", "//", "*", "/*")):
                continue
            code = code_part(line)
            for name, pattern, replacement in OPERATORS:
                for match in re.finditer(pattern, code):
                    mutated = line[:match.start()] + replacement + line[match.end():]
                    found.append((path, number, name, mutated))
            if CALL_LINE.match(code) and "return" not in code and "=" not in code.replace("==", ""):
                found.append((path, number, "a call forgotten", "//" + line))
    return found


def run(command, timeout, cwd=ROOT):
    try:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=timeout)
        return done.returncode, done.stdout
    except subprocess.TimeoutExpired as expired:
        return None, (expired.stdout or b"").decode("utf-8", "replace") if isinstance(expired.stdout, bytes) \
            else (expired.stdout or "")


def failed_cases(output):
    return re.findall(r"\d+ - (\S+) \((?:Failed|Timeout|SEGFAULT|Subprocess aborted|Child aborted)", output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--count", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--exclude", default="")
    parser.add_argument("--timeout", type=int, default=900, help="seconds for one ctest run")
    parser.add_argument("--report", default="")
    args = parser.parse_args()
    build = str(pathlib.Path(args.build).resolve())
    ctest = ["ctest", "--test-dir", build, "-j2", "--timeout", "300"] + (["-E", args.exclude] if args.exclude else [])
    make = ["cmake", "--build", build, "-j2"]

    status, output = run(make, 3600)
    if status != 0:
        print(output[-3000:])
        print("the tree does not build as it is")
        return 2
    status, output = run(ctest, args.timeout)
    if status != 0:
        print(output[-3000:])
        print("the tests fail without a fault: nothing to measure")
        return 2

    pool = candidates()
    random.Random(args.seed).shuffle(pool)
    results = []
    report = []
    for path, number, name, mutated in pool:
        if len(results) >= args.count:
            break
        original = path.read_text(encoding="utf-8")
        lines = original.split("\n")
        where = "%s:%d" % (path.relative_to(ROOT), number + 1)
        lines[number] = mutated
        try:
            path.write_text("\n".join(lines), encoding="utf-8")
            status, _ = run(make, 1800)
            if status != 0:
                continue  # does not build: another is drawn
            started = time.monotonic()
            status, output = run(ctest, args.timeout)
            seconds = time.monotonic() - started
        finally:
            path.write_text(original, encoding="utf-8")
        timed_out = status is None or re.search(r"\(Timeout\)", output) is not None
        verdict = "hang" if timed_out else ("caught" if status != 0 else "MISSED")
        by = ", ".join(failed_cases(output)) if verdict != "MISSED" else ""
        results.append(verdict)
        line = "%-7s %-22s %s: %s%s  (%.0f s)" % (verdict, name, where, mutated.strip()[:90],
                                                 ("  by " + by) if by else "", seconds)
        print(line, flush=True)
        report.append(line)
    run(make, 3600)  # the tree as it was
    caught = results.count("caught")
    summary = "%d of %d planted faults caught (%.0f%%), %d hung, %d missed; seed %d" % (
        caught, len(results), 100.0 * caught / max(len(results), 1), results.count("hang"),
        results.count("MISSED"), args.seed)
    print(summary)
    if args.report:
        pathlib.Path(args.report).write_text("\n".join(report + [summary]) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
