#!/usr/bin/python3
"""Prints the table of how often one Russian letter follows another, for src/vcl/TextCodec.cpp.

Reads Russian text from the given files (plain UTF-8 text, or gettext .mo catalogues, whose
translations it reads), folds case and "ё" to "е", and counts each pair of letters in a row.
A pair's weight is log2 of how much more often it comes than one pair in 1024 would, rounded
and held to -5..5; the table writes it as a letter, 'a' for -5 up to 'k' for 5, a row for each
first letter from "а" to "я".

    tools/letter_pairs.py /usr/share/locale/ru/LC_MESSAGES/*.mo
"""
import collections
import gettext
import math
import sys

LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюя"


def texts(path):
    if path.endswith(".mo"):
        try:
            with open(path, "rb") as f:
                catalogue = gettext.GNUTranslations(f)
        except Exception:
            return
        yield from (text for text in catalogue._catalog.values() if isinstance(text, str))
    else:
        with open(path, encoding="utf-8", errors="replace") as f:
            yield f.read()


def main():
    pairs = collections.Counter()
    for path in sys.argv[1:]:
        for text in texts(path):
            text = text.lower().replace("ё", "е")
            pairs.update(a + b for a, b in zip(text, text[1:]) if a in LETTERS and b in LETTERS)
    total = sum(pairs.values())
    if not total:
        print("no Russian text in the files given", file=sys.stderr)
        return 1
    print("// %d pairs of letters in a row, from %d files" % (total, len(sys.argv) - 1))
    for a in LETTERS:
        row = ""
        for b in LETTERS:
            weight = round(math.log2((pairs[a + b] + 0.5) / total * 1024))
            row += chr(ord("a") + max(-5, min(5, weight)) + 5)
        print('    "%s", // %s' % (row, a))
    return 0


if __name__ == "__main__":
    sys.exit(main())
