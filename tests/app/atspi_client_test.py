#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A real assistive-technology client against the program, over AT-SPI.

Starts its own D-Bus session (through dbus-run-session), a virtual X
server and the program on it with a machine of kind ax² + b; then, as a
screen reader would, finds the program, turns the crank through the
crank's action (which waits, disabled, while the turn runs), hears the
announcement, reads both cards, follows what is typed on the input card
(double-clicked with xdotool), presses the Solution switch through its
action and reads the formula, and sees the parts a small window cuts off
go out of view. Every wait is bounded; the program and the X server are
ended whatever happens.

Usage: atspi_client_test.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from xsession import bound_everything, end, fail, import_atspi, in_own_session, start_xvfb, xdotool

SESSION_MARK = "NUVRA_ATSPI_SESSION"
SCREEN = (1280, 1024)


def write_settings(config_home):
    """The teacher's machine: f(x) = 2x² + 3, from 1 by 1."""
    os.makedirs(os.path.join(config_home, "nuvra"), exist_ok=True)
    with open(os.path.join(config_home, "nuvra", "nuvra.ini"), "w", encoding="utf-8") as f:
        f.write("[NuvraFonction]\n"
                "m_nFirstUse=1\nvaleur a=2.000000\nvaleur b=3.000000\nstart=1.000000\n"
                "Increase=1.000000\nTypeFonction=3\nm_nTimerParameter=20\n"
                "m_nImagesPerSecond=50\nstrA=2\nstrB=3\n")


class Client:
    """What a screen reader does: look things up, listen, act."""

    def __init__(self, pyatspi, glib):
        self.pyatspi = pyatspi
        self.context = glib.MainContext.default()
        self.events = []
        pyatspi.Registry.registerEventListener(
            self.heard, "object:property-change:accessible-name", "object:text-changed",
            "object:text-caret-moved", "object:state-changed:showing")

    def heard(self, event):
        try:
            role = event.source.getRoleName()
            name = event.source.name
        except Exception:  # the source may be gone already
            role, name = "", ""
        self.events.append((event.type, role, name, event.any_data, event.detail1))

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.context.iteration(False):
                time.sleep(0.01)

    def wait_for(self, what, predicate, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.context.iteration(False):
                pass
            found = predicate()
            if found:
                return found
            time.sleep(0.02)
        fail("timed out waiting for " + what)

    def application(self, name):
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == name:
                    return app
            return None
        return self.wait_for("the application " + name, find, 30)

    def find(self, root, role, name, depth=0):
        """The first part below root of that name and role (a role name, a
        tuple of them, or None for any)."""
        if depth > 14:
            return None
        roles = (role,) if isinstance(role, str) else role
        for child in root:
            if child is None:
                continue
            if child.name == name and (roles is None or child.getRoleName() in roles):
                return child
            found = self.find(child, role, name, depth + 1)
            if found is not None:
                return found
        return None

    def announcement_since(self, start, test):
        """What a notification that showed said: what Orca reads out."""
        for kind, role, name, _, shown in self.events[start:]:
            if kind == "object:state-changed:showing" and role == "notification" and shown and test(name):
                return name
        return None

    def heard_of(self, start, name):
        """What was heard of one part since start: (event, the text it
        tells, else its first detail: a caret offset, a state's value)."""
        return [(kind, data if isinstance(data, str) else detail)
                for kind, _, n, data, detail in self.events[start:] if n == name]


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def extents(accessible, pyatspi):
    e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def states(accessible, pyatspi):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def press(accessible):
    action = accessible.queryAction()
    if action.nActions < 1:
        fail(accessible.name + " has no action")
    action.doAction(0)


def run(program):
    _, GLib, pyatspi = import_atspi()

    home = tempfile.mkdtemp(prefix="nuvra-atspi-")
    xvfb = nuvra = None
    try:
        xvfb, display = start_xvfb(SCREEN)
        config = os.path.join(home, ".config")
        runtime = os.environ["XDG_RUNTIME_DIR"]
        write_settings(config)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                   XDG_CONFIG_HOME=config, XDG_CONFIG_DIRS=os.path.join(home, "xdg"),
                   XDG_RUNTIME_DIR=runtime,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        client = Client(pyatspi, GLib)
        nuvra = subprocess.Popen([program], cwd=home, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)

        app = client.application("nuvra")
        scene = client.wait_for("the scene", lambda: client.find(app, "canvas", "Machine"), 20)
        parts = {}
        for role, name in (("text", "Carte d'entrée"), ("label", "Carte de sortie"),
                           ("push button", "Solution"), ("push button", "Manivelle")):
            parts[name] = client.wait_for(name, lambda r=role, n=name: client.find(scene, r, n), 10)
        input_card, output_card = parts["Carte d'entrée"], parts["Carte de sortie"]
        solution, crank = parts["Solution"], parts["Manivelle"]

        # Magnifiers follow the parts where they are drawn: on this screen
        # the scene's origin is its own corner.
        sx, sy, _, _ = extents(scene, pyatspi)
        for part, rect in ((input_card, (303, 44, 94, 77)), (output_card, (421, 460, 155, 122)),
                           (solution, (387, 306, 23, 20)), (crank, (679, 323, 95, 165))):
            x, y, w, h = extents(part, pyatspi)
            if (x - sx, y - sy, w, h) != rect:
                fail("%s at %r in the scene, not %r" % (part.name, (x - sx, y - sy, w, h), rect))

        if text_of(input_card) != "1":
            fail("the input card reads %r before the turn" % text_of(input_card))
        if text_of(output_card) != "":
            fail("the output card reads %r before any turn" % text_of(output_card))

        # Let the program learn that a client listens before anything moves.
        client.pump(1.0)
        start = len(client.events)
        press(crank)
        # The turn runs (a second at least): a second press would wait, and
        # the crank says so.
        client.wait_for("the crank to wait", lambda: "sensitive" not in states(crank, pyatspi), 5)
        said = client.wait_for("the end of the turn",
                               lambda: client.announcement_since(start, lambda n: " donne " in n), 20)
        if said != "1 donne 5":
            fail("announced %r at the end of the turn" % said)
        if (text_of(input_card), text_of(output_card)) != ("1", "5"):
            fail("the cards read %r after the turn" % ((text_of(input_card), text_of(output_card)),))
        if "sensitive" not in states(crank, pyatspi):
            fail("the crank is not sensitive after the turn: %r" % states(crank, pyatspi))
        changed = [d for kind, d in client.heard_of(start, "Carte de sortie")
                   if kind.startswith("object:text-changed:insert")]
        if "5" not in changed:
            fail("no text change of the output card was heard: %r" % client.events[start:])

        # Typed on the input card: what was typed and rubbed out, where the
        # caret went, and one role all along.
        x, y, w, h = extents(input_card, pyatspi)
        start = len(client.events)
        xdotool(display, ["mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2", "--delay",
                          "80", "1"])
        client.wait_for("typing", lambda: "editable" in states(input_card, pyatspi), 10)
        typing = len(client.events)
        xdotool(display, ["type", "--delay", "50", "2,75"])
        xdotool(display, ["key", "BackSpace"])
        heard = lambda: [e for e in client.heard_of(typing, "Carte d'entrée") if "delete" in e[0]]
        client.wait_for("the rubbing out", heard, 10)
        echoed = client.heard_of(typing, "Carte d'entrée")
        expected = [("object:text-changed:insert", "2"), ("object:text-caret-moved", 1),
                    ("object:text-changed:insert", ","), ("object:text-caret-moved", 2),
                    ("object:text-changed:insert", "7"), ("object:text-caret-moved", 3),
                    ("object:text-changed:insert", "5"), ("object:text-caret-moved", 4),
                    ("object:text-changed:delete", "5"), ("object:text-caret-moved", 3)]
        if echoed != expected:
            fail("typing 2,75 and rubbing out told %r" % echoed)
        xdotool(display, ["key", "Return"])
        said = client.wait_for("the typed value",
                               lambda: client.announcement_since(typing, lambda n: True), 10)
        roles = {role for _, role, name, _, _ in client.events[start:] if name == "Carte d'entrée"}
        if said != "2,7" or text_of(input_card) != "2,7" or roles != {"text"}:
            fail("the entry announced %r, the card reads %r, in roles %r"
                 % (said, text_of(input_card), roles))

        start = len(client.events)
        press(solution)
        said = client.wait_for("the open panel",
                               lambda: client.announcement_since(start, lambda n: n.startswith("f(x)")), 20)
        formula = text_of(solution)
        if said != "f(x) = 2x² + 3" or formula != said:
            fail("the panel announced %r and the switch reads %r" % (said, formula))

        # A window too small for the crank: it is out of view, and back.
        window = xdotool(display, ["search", "--name", "^Nuvra - "]).split("\n")[0]
        for size, showing in (("400 300", False), ("%d %d" % SCREEN, True)):
            start = len(client.events)
            xdotool(display, ["windowsize", window] + size.split())
            told = lambda s=showing, b=start: any(kind == "object:state-changed:showing" and d == s
                                                  for kind, d in client.heard_of(b, "Manivelle"))
            client.wait_for("the crank %s" % ("in view" if showing else "out of view"), told, 10)
            crank_states, input_states = states(crank, pyatspi), states(input_card, pyatspi)
            if ("showing" in crank_states) != showing or "showing" not in input_states:
                fail("in a window of %s the crank is %r, the input card %r"
                     % (size, crank_states, input_states))
        print("PASS: heard %r, read %r" % ("1 donne 5", formula), flush=True)
    finally:
        end(nuvra, group=True)
        end(xvfb)
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        fail(__doc__.strip().splitlines()[-1])
    in_own_session(SESSION_MARK)
    bound_everything(150)
    run(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
