#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The screen reader itself, Orca with its default settings, beside the
program: what it speaks when a turn ends, when the Solution panel opens and
when a typed start value is entered.

In a D-Bus session and on a virtual X server of its own, it starts Orca
(its speech through speech-dispatcher and espeak-ng into ALSA's null
device, so no sound server is needed) with its debug output in a file,
then the program with its default set (f(x) = 2x, from 1), and acts as a
pupil would with real X input: the space bar, a double-click on the input
card, typing and Enter, the space bar again, a click on the Solution knob.
What Orca spoke is read from its debug output (copied to the file
NUVRA_ORCA_LOG names, if set). Every wait is bounded; every process
started here is ended whatever happens. Exits 77 (skipped) without Orca.

Usage: orca_speech_test.py PROGRAM
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import bound_everything, end, fail, import_atspi, in_own_session, start_xvfb, xdotool

SESSION_MARK = "NUVRA_ORCA_SESSION"
SKIPPED = 77
SCREEN = (1280, 1024)
SPOKEN = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*)' ?\{", re.MULTILINE)

# What a pupil does, as xdotool commands: the keyboard's ways to the input
# card (F2) and to the Solution switch (F4).
START_TYPING = ["key", "F2"]
PRESS_SOLUTION = ["key", "F4"]

# Each step, and what Orca must speak for it: once, and within 20 s.
STEPS = [
    ("the end of the turn", [["key", "space"]], "1 donne 2"),
    ("the typed start value", [START_TYPING, ["type", "--delay", "60", "2,5"], ["key", "Return"]], "2,5"),
    ("the turn from it", [["key", "space"]], "2,5 donne 5"),
    ("the open Solution panel", [PRESS_SOLUTION], "f(x) = 2x"),
]

SPEECHD_CONF = """\
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
"""

# Orca's settings stay its defaults; only its debug output is written line
# by line, so that the test reads what was spoken as soon as it is.
ORCA_CUSTOMIZATIONS = """\
from orca import debug
if debug.debugFile:
    debug.debugFile.reconfigure(line_buffering=True)
"""


def says(utterance, expected):
    """Whether one utterance ends with the expected words, after what Orca
    puts before them (the role, "notification") and its closing stop."""
    words = utterance.strip().rstrip(".")
    return words == expected or words.endswith(" " + expected)


class OrcaLog:
    """Orca's debug output, read as it grows."""

    def __init__(self, path):
        self.path = path

    def text(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        return SPOKEN.findall(self.text())

    def wait_for(self, what, predicate, seconds, orca):
        end_time = time.monotonic() + seconds
        while time.monotonic() < end_time:
            if orca.poll() is not None:
                fail("Orca ended (status %s) while waiting for %s" % (orca.returncode, what))
            found = predicate(self)
            if found:
                return found
            time.sleep(0.1)
        fail("timed out waiting for %s; Orca spoke %r" % (what, self.spoken()))


def find_part(root, name, depth=0):
    for child in root:
        if child is None or depth > 10:
            continue
        if child.name == name:
            return child
        found = find_part(child, name, depth + 1)
        if found is not None:
            return found
    return None


def centres(pyatspi):
    """Where the input card and the Solution knob are on the screen, as
    the program tells assistive technology."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "nuvra":
                continue
            found = {}
            for key, name in (("@input", "Carte d'entrée"), ("@solution", "Solution")):
                part = find_part(app, name)
                if part is not None:
                    e = part.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    found[key] = ["%d" % (e.x + e.width // 2), "%d" % (e.y + e.height // 2)]
            if len(found) == 2:
                return found
        time.sleep(0.2)
    fail("the program's input card and Solution knob were not found over AT-SPI")
    return None


def end_speech_server():
    """The speech server that Orca started for this session: it would end
    a few seconds after its last client, but not before its directory goes."""
    pid_file = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "pid",
                            "speech-dispatcher.pid")
    try:
        with open(pid_file, encoding="ascii") as f:
            pid = int(f.read().strip())
        with open("/proc/%d/comm" % pid, encoding="ascii") as f:
            if f.read().strip() != "speech-dispatch":
                return
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass


def other_orcas():
    out = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True,
                         timeout=10, check=False)
    return out.stdout.split()


def start_orca(log, home, env):
    """Orca, once it listens. It refuses to start beside another Orca of
    the same user, on any display: then it is tried again once that one
    is gone, for two minutes at most."""
    deadline = time.monotonic() + 120
    while True:
        orca = subprocess.Popen(["orca", "--debug-file", log.path], cwd=home, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        started = time.monotonic() + 40
        while time.monotonic() < started and orca.poll() is None:
            if "ORCA: Startup complete" in log.text():
                return orca
            time.sleep(0.1)
        end(orca, group=True)
        if orca.returncode != 1 or time.monotonic() > deadline:
            fail("Orca did not start (status %s); it spoke %r" % (orca.returncode, log.spoken()))
        print("Orca did not start beside another (%s): trying again" % " ".join(other_orcas()), flush=True)
        while other_orcas() and time.monotonic() < deadline:
            time.sleep(0.5)
        time.sleep(0.5)


def run(program):
    _, _, pyatspi = import_atspi()
    home = tempfile.mkdtemp(prefix="nuvra-orca-")
    xvfb = orca = nuvra = None
    log = OrcaLog(os.path.join(home, "orca-debug.out"))
    try:
        xvfb, display = start_xvfb(SCREEN)
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "speech-dispatcher"))
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w", encoding="utf-8") as f:
            f.write(SPEECHD_CONF)
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config,
                   XDG_CONFIG_DIRS=os.path.join(home, "xdg"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        # Orca and the program find each other through the screen reader
        # being on, as on a desktop; and both stay on this X display.
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["GDK_BACKEND"] = "x11"
        os.makedirs(os.path.join(env["XDG_DATA_HOME"], "orca"))
        with open(os.path.join(env["XDG_DATA_HOME"], "orca", "orca-customizations.py"), "w",
                  encoding="utf-8") as f:
            f.write(ORCA_CUSTOMIZATIONS)

        orca = start_orca(log, home, env)

        # As on a desktop: the screen reader runs, the program starts and
        # finds it listening.
        nuvra = subprocess.Popen([program], cwd=home, env=dict(env, QT_QPA_PLATFORM="xcb"),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        window = xdotool(display, ["search", "--sync", "--name", "^Nuvra - "], 30).split("\n")[0]
        if not window:
            fail("the program's window did not show")
        xdotool(display, ["windowfocus", "--sync", window])
        log.wait_for("Orca to stand on the scene",
                     lambda l: any("Machine" in s for s in l.spoken()), 30, orca)
        places = centres(pyatspi)

        for what, commands, expected in STEPS:
            before = len(log.spoken())
            for command in commands:
                xdotool(display, [w for a in command for w in (places.get(a, [a]))])
            log.wait_for(what, lambda l, e=expected, b=before: any(says(s, e) for s in l.spoken()[b:]), 20,
                         orca)

        # Whatever else comes in the next second: each was spoken once.
        time.sleep(1.0)
        spoken = log.spoken()
        for what, _, expected in STEPS:
            times = sum(1 for s in spoken if says(s, expected))
            if times != 1:
                fail("%s was spoken %d times: %r" % (what, times, spoken))
        print("PASS: Orca spoke %r" % spoken, flush=True)
    finally:
        end(nuvra, group=True)
        end(orca, group=True)
        end(xvfb)
        end_speech_server()
        if os.environ.get("NUVRA_ORCA_LOG") and os.path.exists(log.path):
            shutil.copyfile(log.path, os.environ["NUVRA_ORCA_LOG"])
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        fail(__doc__.strip().splitlines()[-1])
    for tool in ("orca", "speech-dispatcher", "xdotool"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
            sys.exit(SKIPPED)
    in_own_session(SESSION_MARK)
    bound_everything(240)
    run(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
