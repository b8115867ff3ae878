#!/usr/bin/python3
"""What a blind user hears: the program driven by keys under a real screen reader.

Starts an X server, a window manager, a session bus with the accessibility bus, the Orca screen
reader with its speech logged instead of spoken, and the program on a small catalogue; then
presses the keys of each step and waits for what the step must make Orca say ("SPEECH OUTPUT"
lines of its debug log). Exits 0 when every step was heard, 1 when one was not, 77 (skipped)
when Orca or the X tools are not installed.

    screen_reader_check.py PROGRAM [--keep DIR]
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NEEDED = ["orca", "Xvfb", "xdotool", "setxkbmap", "openbox", "dbus-daemon", "script", "speech-dispatcher"]
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*\{")

WALKTHROUGH = ["Альфа: первая строка", "вторая строка пути", "третья строка пути", "последняя строка"]
NAMES = ["Альфа.txt", "Бета.txt", "Гамма.txt"]


class Session:
    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.children = []
        self.env = dict(os.environ)
        home = os.path.join(work, "home")
        for folder in ["home/.config/speech-dispatcher", "home/prefs", "runtime"]:
            os.makedirs(os.path.join(work, folder), exist_ok=True)
        os.chmod(os.path.join(work, "runtime"), 0o700)
        # Speech goes nowhere: the machine may have no sound card.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        with open(os.path.join(home, ".config/speech-dispatcher/speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\n')
        for name in ["DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                     "QT_ACCESSIBILITY", "NO_AT_BRIDGE"]:
            self.env.pop(name, None)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(work, "runtime"), LANG="C.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(home, ".config"), GTK_MODULES="")
        self.log = os.path.join(work, "speech.log")
        self.read = 0

    def start(self, args, **kw):
        child = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        self.children.append(child)
        return child

    def up(self):
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.env["DISPLAY"] = ":" + f.readline().strip()
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)  # the window manager takes the screen before any window comes
        # Cyrillic is typed through a keymap that has it.
        subprocess.run(["setxkbmap", "us,ru"], env=self.env, check=True)
        # Orca writes its debug file as it goes only to a terminal.
        orca = "orca -u %s --debug-file /dev/stdout" % os.path.join(self.env["HOME"], "prefs")
        self.start(["script", "-q", "-f", "-c", orca, self.log], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        self.wait_for("Screen reader on", 60)

    def launch(self, catalogue):
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.children.append(subprocess.Popen([self.program], cwd=catalogue, env=env, start_new_session=True,
                                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                              stderr=open(os.path.join(self.work, "program.err"), "w")))

    def activate(self):
        program = self.children[-1]
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid)], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        for window in found.stdout.split():
            subprocess.run(["xdotool", "windowactivate", window], env=self.env, stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "windowfocus", window], env=self.env, stderr=subprocess.DEVNULL)

    def heard(self):
        """What Orca said since the last call."""
        try:
            with open(self.log, "rb") as f:
                f.seek(self.read)
                data = f.read()
        except FileNotFoundError:
            return []
        end = data.rfind(b"\n") + 1
        self.read += end
        text = data[:end].decode("utf-8", "replace").replace("\r", "")
        return SPEECH.findall(text)

    def wait_for(self, wanted, seconds=10):
        """Waits until each wanted text was said (in any order) and returns all that was said."""
        wanted = [wanted] if isinstance(wanted, str) else list(wanted)
        said = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            said += self.heard()
            if all(any(w in s for s in said) for w in wanted):
                time.sleep(0.5)  # what the step says after it
                return said + self.heard()
            time.sleep(0.1)
        return said

    def keys(self, *keys):
        for key in keys:
            if key.startswith("click:"):
                # A click at a place of the active window, as a sighted user beside a blind one.
                x, y = key[len("click:"):].split(",")
                window = subprocess.run(["xdotool", "getactivewindow"], env=self.env, check=True,
                                        capture_output=True, text=True).stdout.strip()
                subprocess.run(["xdotool", "mousemove", "--window", window, x, y, "click", "1"],
                               env=self.env, check=True)
                time.sleep(0.5)
            else:
                subprocess.run(["xdotool", "key", "--delay", "150", key], env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "150", text], env=self.env, check=True)

    def down(self):
        for child in reversed(self.children):
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        # Each child leads a process group of its own (the screen reader runs under script):
        # the whole group is gone before the next session, which would find it running.
        for child in self.children:
            deadline = time.monotonic() + 5
            try:
                while time.monotonic() < deadline:
                    child.poll()
                    os.killpg(child.pid, 0)
                    time.sleep(0.1)
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            child.wait()


def catalogue(work):
    root = os.path.join(work, "catalogue")
    os.makedirs(os.path.join(root, "files", "RPG"))
    for name in NAMES:
        with open(os.path.join(root, "files", "RPG", name), "w", encoding="utf-8") as f:
            f.write("\n".join([name[:-4] + ": " + WALKTHROUGH[0][7:]] + WALKTHROUGH[1:]) + "\n")
    return root


# Each step: what it is, the keys (a list) or text (a string) to give, what must be heard, and
# (optionally) what must not be.
STEPS = [
    ("Down in the list, nothing chosen yet", ["Down"], [NAMES[0]]),
    ("End in the list", ["End"], [NAMES[-1]]),
    ("Home in the list", ["Home"], [NAMES[0]]),
    ("Tab to the viewer", ["Tab"], ["Текст прохождения", "Альфа: первая строка"]),
    ("Down in the viewer", ["Down"], [WALKTHROUGH[1]]),
    # AT-SPI's word holds the spaces after it: a reader says the word the caret passed.
    ("Ctrl+Right says the word it passes", ["ctrl+Right"], ["вторая"], ["строка"]),
    ("Ctrl+Right again says the next word", ["ctrl+Right"], ["строка"], ["пути"]),
    ("Ctrl+End, then Up to the last line of text", ["ctrl+End", "Up"], [WALKTHROUGH[3]]),
    ("Ctrl+Home in the viewer", ["ctrl+Home"], ["Альфа: первая строка"]),
    ("Shift+Page_Down selects a page and says so, not the page's text", ["shift+Page_Down"],
     ["page selected from cursor position"], [WALKTHROUGH[2]]),
    ("Ctrl+Home takes the selection away, back at the start", ["ctrl+Home"], ["Альфа: первая строка"]),
    ("Shift+Tab back to the list", ["shift+Tab"], [NAMES[0]]),
    ("Ctrl+F opens the find row", ["ctrl+f"], ["Найти"]),
    ("typing a word found four times", "строка", ["1 из 4"]),
    ("F3 to the next match", ["F3"], ["2 из 4"]),
    ("typing on until nothing matches", "qq", ["Не найдено"]),
    ("Escape closes the find row", ["Escape"], ["Текст прохождения"]),
    ("Ctrl+= zooms the text in and says how far", ["ctrl+equal"], ["110%"]),
    ("Ctrl+0 brings the normal size back and says so", ["ctrl+0"], ["100%"]),
    ("Escape on one of the find row's buttons closes the row", ["ctrl+f", "Tab", "Escape"],
     ["Текст прохождения"]),
    ("F10 opens the menu bar", ["F10"], ["Файл"]),
    ("Right goes to the next menu, the window behind it unsaid", ["Right"], ["Сайт программы"],
     ["Текст прохождения"]),
    ("Left goes back to the first menu", ["Left"], ["Свернуть"], ["Текст прохождения"]),
    ("the menu's \"Внимание!\" opens a dialog and reads it", ["Right", "Down", "Down", "Return"],
     ["Внимание!", "dialog", "Понравилась программа?", "Нашли ошибку?", "e-mail:"]),
    ("Enter closes the dialog", ["Return"], ["Kestrune Solutions"]),
    ("the About box reads its short texts too", ["F10", "Right", "Up", "Return"],
     ["О программе", "Автор: Kestrune:", "-Арсений Вымыслов", "-Полина Небывалова", "web-сайт:", "игр."]),
    ("Tab reaches the logo, a graphic", ["Tab"], ["Логотип Kestrune"]),
    ("Space presses the logo", ["space"], ["Поздравляем, Вы нашли пасхалку!"]),
    ("Enter closes the message, back on the logo", ["Return"], ["Логотип Kestrune"]),
    ("Tab to Назад, Enter closes the About box", ["Tab", "Return"], ["Kestrune Solutions"]),
    # The menu Справка, then its last item, at their places in the main window.
    ("a click on the menu's \"О программе\" opens the About box and reads it whole",
     ["click:75,10", "click:115,122"],
     ["О программе", "Автор: Kestrune:", "-Арсений Вымыслов", "web-сайт:", "игр."]),
    ("Enter on Назад closes the About box", ["Return"], ["Kestrune Solutions"]),
    ("the menu's \"История версий\" opens its text box", ["F10", "Right", "Down", "Down", "Down", "Return"],
     ["История версий"]),
    ("Down in the dialog's text box reads the next line", ["Down"], ["Увеличен шрифт"]),
    ("Tab to its button, Enter closes that dialog", ["Tab", "Return"], ["Kestrune Solutions"]),
    ("the menu's \"Благодарности\" opens and reads its heading whole", ["F10", "Right", "Down", "Return"],
     ["Благодарности", "Мы благодарим следующих людей за помощь в сборе базы:"]),
    ("Enter on Назад closes Благодарности", ["Return"], ["Kestrune Solutions"]),
    ("Tab into the search field", ["shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"], ["Поиск:"]),
    ("typing a search", "Бета", ["а"]),
    ("Enter searches and tells how many walkthroughs it found", ["Return"], ["Найдено: 1"]),
    ("Escape clears the search and tells how many are listed", ["Escape"], ["Найдено: 3"]),
]


def started(program, work):
    """A session with the program's window spoken, or None (what was heard is printed)."""
    session = Session(program, work)
    try:
        session.up()
        time.sleep(2)  # the screen reader settles before the program comes
        session.heard()
        session.launch(catalogue(work))
        said = session.wait_for(["Kestrune Solutions", "Прохождения"], 15)
        if not any("Прохождения" in s for s in said):
            # The window manager may not have given the new window the focus: as a user would.
            session.activate()
            said += session.wait_for(["Kestrune Solutions", "Прохождения"], 30)
    except BaseException:
        session.down()  # nothing of the session outlives a failed start
        raise
    print("start-up: %s" % (" | ".join(said) or "(silence)"))
    if any("Прохождения" in s for s in said):
        return session
    with open(os.path.join(work, "program.err"), errors="replace") as f:
        print("the program's errors:\n" + f.read()[-2000:])
    with open(session.log, "rb") as f:
        print("the reader's log, its end:\n" + f.read()[-2000:].decode("utf-8", "replace"))
    session.down()
    return None


def steps_not_heard(session):
    """Gives each step's keys and returns how many steps were not heard."""
    failed = 0
    for what, given, wanted, *unwanted in STEPS:
        unwanted = unwanted[0] if unwanted else []
        session.heard()
        if isinstance(given, str):
            session.type(given)
        else:
            session.keys(*given)
        said = session.wait_for(wanted)
        lost = [w for w in wanted if not any(w in s for s in said)]
        wrong = [w for w in unwanted if any(w in s for s in said)]
        print("%s %s: %s" % ("FAIL" if lost or wrong else "ok  ", what, " | ".join(said) or "(silence)"))
        if lost:
            print("      not heard: %s" % ", ".join(lost))
        if wrong:
            print("      heard, but must not be: %s" % ", ".join(wrong))
        if lost or wrong:
            failed += 1
    return failed


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    missing = [tool for tool in NEEDED if not shutil.which(tool)]
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        return 77
    program = os.path.abspath(sys.argv[1])
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    # The reader, its buses and the window manager together sometimes miss the program's first
    # window, or a key, on a loaded machine: the whole run is made once more then, from a new
    # session. A fault of the program fails both runs.
    failed = None
    for attempt in range(2):
        if attempt:
            print("once more, from a new session:")
        work = tempfile.mkdtemp(prefix="screen-reader-")
        session = started(program, work)
        if not session:
            shutil.rmtree(work, ignore_errors=True)
            continue
        try:
            failed = steps_not_heard(session)
        finally:
            session.down()
            if keep:
                os.makedirs(keep, exist_ok=True)
                for name in ["speech.log", "program.err"]:
                    if os.path.exists(os.path.join(work, name)):
                        shutil.copy(os.path.join(work, name), keep)
            shutil.rmtree(work, ignore_errors=True)
        print("%d of %d steps not heard" % (failed, len(STEPS)) if failed else "every step was heard")
        if not failed:
            return 0
    if failed is None:
        print("FAIL: the window and its list were not spoken at start-up")
    return 1


if __name__ == "__main__":
    sys.exit(main())
