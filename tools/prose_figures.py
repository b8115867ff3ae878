#!/usr/bin/python3
"""Prints how long the sentences of the project's pages are, and which commit subjects are long.

For each page: the number of sentences, the median of words a sentence, and how many
sentences have more than 30 and more than 35 words. Code blocks, indented blocks, headings
and table rows are left out; a list item is a sentence of its own where it has no full stop.
Then the commit subjects of the last N commits (100 unless given) longer than 72 characters.

    tools/prose_figures.py [--commits N] [PAGE...]   (README.md and CONTRIBUTING.md by default)
"""
import argparse
import re
import statistics
import subprocess
import sys


def sentences(text):
    prose = []
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") and not line.strip().startswith(("-", "*")) and not prose_continues(line):
            prose.append("")
            continue
        if line.startswith(("#", "|", "![")) or not line.strip():
            prose.append("")
            continue
        stripped = line.strip()
        if stripped.startswith(("- ", "* ")):
            prose.append("")
            stripped = stripped[2:]
        prose.append(stripped)
    paragraphs = " ".join(line if line else "\n" for line in prose).split("\n")
    found = []
    for paragraph in paragraphs:
        # Split first: a sentence may begin with code, which then counts as one word.
        for sentence in re.split(r"(?<=[.!?:;])\s+(?=[A-Z\"(*`])", paragraph):
            sentence = re.sub(r"`[^`]*`", "code", sentence)
            sentence = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", sentence)
            words = re.findall(r"[\w'’%+-]+", sentence)
            if words:
                found.append(len(words))
    return found


def prose_continues(line):
    # An indented line inside a list item (its continuation) is prose; an indented block
    # that is not (a command) is not.
    return line.startswith("  ") and not line.startswith("    ")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--commits", type=int, default=100)
    parser.add_argument("pages", nargs="*", default=["README.md", "CONTRIBUTING.md"])
    args = parser.parse_args()
    for page in args.pages:
        with open(page, encoding="utf-8") as f:
            lengths = sentences(f.read())
        if not lengths:
            print("%s: no sentences" % page)
            continue
        over30 = sum(1 for n in lengths if n > 30)
        over35 = sum(1 for n in lengths if n > 35)
        print("%s: %d sentences, median %g words, %d (%.0f%%) over 30, %d over 35" % (
            page, len(lengths), statistics.median(lengths), over30, 100.0 * over30 / len(lengths), over35))
    subjects = subprocess.run(["git", "log", "-%d" % args.commits, "--format=%s"], stdout=subprocess.PIPE,
                              text=True, check=True).stdout.splitlines()
    long = [s for s in subjects if len(s) > 72]
    print("commit subjects: %d of the last %d over 72 characters" % (len(long), len(subjects)))
    for subject in long:
        print("  %d: %s" % (len(subject), subject))
    return 0


if __name__ == "__main__":
    sys.exit(main())
