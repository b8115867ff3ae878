#!/usr/bin/python3
"""The reader against the editors a reader would use instead, on the same text, under Xvfb.

Each case is driven by keys (xdotool, 150 ms a key) and measured as the processor time the
program spends from the last key until it is idle again (no time on any of its threads for
300 ms), read from /proc/PID/task/*/schedstat; the X server's own drawing is left out for all.
Opening is the time from the program's start with the text until idle, less the same with an
empty file (the reader: from the key that chooses the walkthrough until idle). Medians of the
rounds; the texts are made in a temporary folder: the bench's walkthrough of 80-character
Cyrillic lines with a marker line every megabyte, in Windows-1251 for the reader and UTF-8 for
the others (the same characters).

    tools/side_by_side.py READER [--mb 10] [--rounds 5] [--only reader,gnome-text-editor,mousepad]

Needs Xvfb, openbox, xdotool, setxkbmap and dbus-run-session; an editor that is not installed is
left out.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINE = "Уровень 1: идите налево, возьмите ключ и откройте дверь в башню. ".ljust(78, ".")[:78]
QUERIES = [("typing a query found nowhere", "ключи"), ("typing a rare word", "маркер"), ("typing one letter", "е")]


def make_text(path, mb, encoding, newline):
    out = bytearray()
    line = (LINE + newline).encode(encoding)
    marker = ("маркер" + newline).encode(encoding)
    while len(out) < mb << 20:
        if (len(out) >> 20) != ((len(out) + len(line)) >> 20):
            out += marker
        out += line
    with open(path, "wb") as f:
        f.write(out)


def cpu_ns(pid):
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def until_idle(pid, start, quiet=0.3, limit=180):
    """Processor time since start (ns) once the process has been idle for quiet seconds."""
    last, still, began = cpu_ns(pid), time.monotonic(), time.monotonic()
    while time.monotonic() - still < quiet and time.monotonic() - began < limit:
        time.sleep(0.01)
        now = cpu_ns(pid)
        if now != last:
            last, still = now, time.monotonic()
    return (last - start) / 1e6


class Display:
    def __init__(self, work):
        self.env = dict(os.environ, HOME=os.path.join(work, "home"), LANG="C.UTF-8", GSK_RENDERER="cairo",
                        GDK_BACKEND="x11", NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=os.path.join(work, "run"))
        for name in ["WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"]:
            self.env.pop(name, None)
        os.makedirs(self.env["HOME"], exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                                      "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        self.env["DISPLAY"] = ":" + os.read(read, 16).decode().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                    stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().decode().strip()
        self.wm = subprocess.Popen(["openbox"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["setxkbmap", "us,ru"], env=self.env, check=True)
        time.sleep(1)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "150", *keys], env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "150", text], env=self.env, check=True)

    def focus(self, pid):
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=self.env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                subprocess.run(["xdotool", "windowactivate", "--sync", found[-1]], env=self.env,
                               stderr=subprocess.DEVNULL)
                return
            time.sleep(0.1)
        raise RuntimeError(f"no window for {pid}")

    def close(self):
        for child in [self.wm, self.bus, self.xvfb]:
            child.terminate()
            child.wait()


def editor_round(display, command, text, empty):
    """One round of an editor: its cases' figures in ms."""
    figures = {}

    def started(path):
        child = subprocess.Popen(command + [path], env=display.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        return child, until_idle(child.pid, 0)

    child, base = started(empty)
    child.terminate()
    child.wait()
    child, opened = started(text)
    figures["opening the text"] = opened - base
    display.focus(child.pid)
    cases(display, child.pid, figures)
    child.terminate()
    child.wait()
    return figures


def reader_round(display, reader, folder):
    figures = {}
    child = subprocess.Popen([reader], cwd=folder, env=display.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    until_idle(child.pid, 0)
    display.focus(child.pid)
    until_idle(child.pid, 0)
    start = cpu_ns(child.pid)
    display.keys("Down")  # the list has the focus: chooses the walkthrough
    figures["opening the text"] = until_idle(child.pid, start)
    cases(display, child.pid, figures)
    child.terminate()
    child.wait()
    return figures


def cases(display, pid, figures):
    for name, query in QUERIES:
        display.keys("ctrl+f")
        display.keys("ctrl+a")
        if len(query) > 1:
            display.type(query[:-1])
        until_idle(pid, 0)
        start = cpu_ns(pid)
        display.type(query[-1])
        figures[name] = until_idle(pid, start)
        display.keys("Escape")
        until_idle(pid, 0)
    start = cpu_ns(pid)
    display.keys("ctrl+plus")
    figures["one zoom step"] = until_idle(pid, start)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reader")
    parser.add_argument("--mb", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", default="reader,gnome-text-editor,mousepad")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="side-by-side-")
    try:
        folder = os.path.join(work, "reader")
        os.makedirs(os.path.join(folder, "files", "Раздел"))
        make_text(os.path.join(folder, "files", "Раздел", "Прохождение.txt"), args.mb, "cp1251", "\r\n")
        text, empty = os.path.join(work, "walkthrough.txt"), os.path.join(work, "empty.txt")
        make_text(text, args.mb, "utf-8", "\n")
        open(empty, "w").close()
        programs = {"reader": None, "gnome-text-editor": ["gnome-text-editor", "--standalone"],
                    "mousepad": ["mousepad", "--disable-server"]}
        wanted = [name for name in args.only.split(",")
                  if name == "reader" or shutil.which(programs[name][0])]
        results = {name: [] for name in wanted}
        display = Display(work)
        try:
            for round_ in range(args.rounds):
                for name in wanted:
                    print(f"round {round_ + 1}: {name}", file=sys.stderr)
                    results[name].append(reader_round(display, os.path.abspath(args.reader), folder)
                                         if name == "reader" else editor_round(display, programs[name], text, empty))
        finally:
            display.close()
        rows = [name for name, _ in QUERIES] + ["one zoom step", "opening the text"]
        print(f"| case, {args.mb} MB | " + " | ".join(wanted) + " |")
        print("|---|" + "---|" * len(wanted))
        for row in rows:
            cells = [f"{statistics.median(r[row] for r in results[name]):,.1f} ms" for name in wanted]
            print(f"| {row} | " + " | ".join(cells) + " |")
        print(f"\nprocessor time, medians of {args.rounds} rounds")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
