#!/usr/bin/python3
"""The first screen of a text: the reader against the programs a reader would use instead.

Each case is timed from the user's act to the screen settled: the last change of the X
screen's pixels (as the X server reports them, tools/damage_probe.c) before 0.5 s without any.
The reader: from the key that chooses the walkthrough in its list. less: from the Enter that
runs it in an xterm. glogg and GNOME Text Editor: from their start with the text, less their
start with an empty file. The texts are those of tools/side_by_side.py: 80-character Cyrillic
lines, in Windows-1251 for the reader and UTF-8 for the others. Under Xvfb (1280x1024,
openbox), medians of the rounds; the ratio is the peer's time over the reader's (below 1: the
peer is sooner).

    tools/first_screen.py READER [--rounds 3] [--only less,glogg,gnome-text-editor]

Needs Xvfb, openbox, xdotool, setxkbmap, dbus-daemon, gcc and libxcb-damage0-dev; a peer that
is not installed is left out.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import side_by_side  # noqa: E402  (its texts and its display)

HERE = os.path.dirname(os.path.abspath(__file__))


class Probe:
    """The times of every change of the screen's pixels."""

    def __init__(self, display, work):
        binary = os.path.join(work, "damage_probe")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "xcb-damage", "xcb"], capture_output=True,
                               text=True, check=True).stdout.split()
        subprocess.run(["gcc", "-O2", "-o", binary, os.path.join(HERE, "damage_probe.c"), *flags], check=True)
        self.child = subprocess.Popen([binary], env=display.env, stdout=subprocess.PIPE, text=True)
        if self.child.stdout.readline().strip() != "ready":
            raise RuntimeError("the probe did not start")
        self.times = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.child.stdout:
            self.times.append(int(line))

    def settled(self, since, quiet=0.5, limit=300):
        """Milliseconds from since (time.monotonic_ns) to the last change before quiet seconds of none."""
        began = time.monotonic()
        while time.monotonic() - began < limit:
            time.sleep(0.05)
            after = [t for t in self.times if t >= since]
            last = after[-1] if after else since
            if time.monotonic_ns() - last > quiet * 1e9 and (after or time.monotonic() - began > quiet * 4):
                return (last - since) / 1e6
        raise RuntimeError("the screen never settled")

    def close(self):
        self.child.terminate()
        self.child.wait()


def reader_round(display, probe, reader, folder):
    child = subprocess.Popen([reader], cwd=folder, env=display.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    probe.settled(time.monotonic_ns())
    display.focus(child.pid)
    probe.settled(time.monotonic_ns())
    since = time.monotonic_ns()
    display.keys("Down")  # the list has the focus: chooses the walkthrough
    ms = probe.settled(since)
    child.terminate()
    child.wait()
    return ms


def less_round(display, probe, path):
    child = subprocess.Popen(["xterm", "-geometry", "160x50", "-e", "sh"], env=display.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    probe.settled(time.monotonic_ns())
    display.focus(child.pid)
    display.type("LESSCHARSET=utf-8 less '%s'" % path)
    probe.settled(time.monotonic_ns())
    since = time.monotonic_ns()
    display.keys("Return")
    ms = probe.settled(since)
    child.terminate()
    child.wait()
    return ms


def editor_round(display, probe, command, path, empty):
    def started(text):
        since = time.monotonic_ns()
        child = subprocess.Popen(command + [text], env=display.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        ms = probe.settled(since, quiet=1.0)
        child.terminate()
        child.wait()
        time.sleep(0.5)
        return ms

    return started(path) - started(empty)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reader")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", default="less,glogg,gnome-text-editor")
    args = parser.parse_args()
    reader = os.path.abspath(args.reader)
    peers = [p for p in args.only.split(",") if shutil.which("xterm" if p == "less" else p)]
    work = tempfile.mkdtemp(prefix="first-screen-")
    display = side_by_side.Display(work)
    # No blinking caret: it would change the screen for ever.
    os.makedirs(os.path.join(display.env["HOME"], ".config", "gtk-4.0"), exist_ok=True)
    with open(os.path.join(display.env["HOME"], ".config", "gtk-4.0", "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-cursor-blink = false\n")
    probe = Probe(display, work)
    try:
        empty = os.path.join(work, "empty.txt")
        open(empty, "w").close()
        rows = []
        for mb, wanted in [(10, ["less"]), (100, ["glogg", "gnome-text-editor"])]:
            folder = os.path.join(work, "reader%d" % mb)
            os.makedirs(os.path.join(folder, "files", "Раздел"))
            side_by_side.make_text(os.path.join(folder, "files", "Раздел", "Прохождение.txt"), mb, "cp1251", "\r\n")
            text = os.path.join(work, "text%d.txt" % mb)
            side_by_side.make_text(text, mb, "utf-8", "\n")
            times = {"reader": []}
            for _ in range(args.rounds):
                times["reader"].append(reader_round(display, probe, reader, folder))
                for peer in [p for p in wanted if p in peers]:
                    if peer == "less":
                        ms = less_round(display, probe, text)
                    else:
                        ms = editor_round(display, probe, [peer], text, empty)
                    times.setdefault(peer, []).append(ms)
            mine = statistics.median(times["reader"])
            for peer, values in times.items():
                if peer != "reader":
                    rows.append((mb, peer, mine, statistics.median(values)))
        print("| text | this program | peer | peer's time | peer / program |")
        print("|---|---|---|---|---|")
        for mb, peer, mine, theirs in rows:
            print("| %d MB | %.1f ms | %s | %.1f ms | %.2f |" % (mb, mine, peer, theirs, theirs / mine))
    finally:
        probe.close()
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
