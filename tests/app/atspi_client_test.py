#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A real assistive-technology client against the program, over AT-SPI.

Starts its own D-Bus session (through dbus-run-session), a virtual X
server and the program on it with a machine of kind ax² + b; then, as a
screen reader would, finds the program, turns the crank through the
crank's action, hears the announcement, reads both cards, presses the
Solution switch through its action and reads the formula. Every wait is
bounded; the program and the X server are ended whatever happens.

Usage: atspi_client_test.py PROGRAM
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SESSION_MARK = "NUVRA_ATSPI_SESSION"
SCREEN = (1280, 1024)


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def in_own_session():
    """Runs this script again inside a D-Bus session of its own."""
    if os.environ.get(SESSION_MARK) == "1":
        return
    runner = shutil.which("dbus-run-session")
    if not runner:
        fail("dbus-run-session not found (package dbus; scripts/setup.sh installs it)")
    # The accessibility bus puts its socket in the runtime directory: one of
    # our own, so that two of these tests never share it.
    env = dict(os.environ, **{SESSION_MARK: "1", "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="nuvra-atspi-run-")})
    # Whatever the caller's bus was, the client and the program share this one.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    os.execvpe(runner, [runner, "--", sys.executable] + sys.argv, env)


def start_xvfb():
    """A virtual X server on a free display; returns (process, display)."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        fail("Xvfb not found (package xvfb; scripts/setup.sh installs it)")
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        proc.kill()
        fail("Xvfb did not report a display")
    return proc, ":" + number.strip().decode()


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
            self.heard, "object:property-change:accessible-name", "object:text-changed:insert",
            "object:state-changed:showing")

    def heard(self, event):
        try:
            role = event.source.getRoleName()
            name = event.source.name
        except Exception:  # the source may be gone already
            role, name = "", ""
        self.events.append((event.type, role, name, event.any_data))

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
        if depth > 10:
            return None
        for child in root:
            if child is None:
                continue
            if child.getRoleName() == role and child.name == name:
                return child
            found = self.find(child, role, name, depth + 1)
            if found is not None:
                return found
        return None

    def announcement_since(self, start, test):
        for kind, role, name, _ in self.events[start:]:
            if kind.startswith("object:property-change:accessible-name") and role == "alert" and test(name):
                return name
        return None


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def extents(accessible, pyatspi):
    e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def press(accessible):
    action = accessible.queryAction()
    if action.nActions < 1:
        fail(accessible.name + " has no action")
    action.doAction(0)


def start_registry(gio, glib):
    """Starts the accessibility bus and its registry before any client or
    program needs them: a client whose first call starts the registry can
    wait on it while the registry waits on the client."""
    flags = gio.DBusConnectionFlags
    for _ in range(3):
        try:
            session = gio.bus_get_sync(gio.BusType.SESSION, None)
            address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                        glib.VariantType("(s)"), gio.DBusCallFlags.NONE, 20000,
                                        None).unpack()[0]
            bus = gio.DBusConnection.new_for_address_sync(
                address, flags.AUTHENTICATION_CLIENT | flags.MESSAGE_BUS_CONNECTION, None, None)
            bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.freedesktop.DBus.Peer",
                          "Ping", None, None, gio.DBusCallFlags.NONE, 20000, None)
            return
        except glib.Error as e:
            print("accessibility bus not ready yet: %s" % e.message, flush=True)
            time.sleep(1)
    fail("the accessibility bus and registry did not start (package at-spi2-core)")


def run(program):
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Gio, GLib
    except Exception as e:  # pylint: disable=broad-except
        fail("pyatspi is missing (package python3-pyatspi; scripts/setup.sh installs it): %s" % e)
    start_registry(Gio, GLib)
    import pyatspi  # pylint: disable=import-outside-toplevel

    home = tempfile.mkdtemp(prefix="nuvra-atspi-")
    xvfb = nuvra = None
    try:
        xvfb, display = start_xvfb()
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
        for role, name in (("label", "Carte d'entrée"), ("label", "Carte de sortie"),
                           ("push button", "Solution"), ("push button", "Manivelle")):
            parts[name] = client.wait_for(name, lambda r=role, n=name: client.find(scene, r, n), 10)
        input_card, output_card = parts["Carte d'entrée"], parts["Carte de sortie"]
        solution, crank = parts["Solution"], parts["Manivelle"]

        # Magnifiers follow the parts where they are drawn: on this screen
        # the scene's origin is its own corner.
        sx, sy, _, _ = extents(scene, pyatspi)
        for part, rect in ((input_card, (303, 44, 94, 77)), (output_card, (421, 460, 155, 122)),
                           (solution, (387, 306, 23, 20)), (crank, (591, 153, 306, 399))):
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
        said = client.wait_for("the end of the turn",
                               lambda: client.announcement_since(start, lambda n: " donne " in n), 20)
        if said != "1 donne 5":
            fail("announced %r at the end of the turn" % said)
        if (text_of(input_card), text_of(output_card)) != ("1", "5"):
            fail("the cards read %r after the turn" % ((text_of(input_card), text_of(output_card)),))
        changed = [d for kind, role, name, d in client.events[start:]
                   if kind.startswith("object:text-changed:insert") and name == "Carte de sortie"]
        if "5" not in changed:
            fail("no text change of the output card was heard: %r" % client.events[start:])

        start = len(client.events)
        press(solution)
        said = client.wait_for("the open panel",
                               lambda: client.announcement_since(start, lambda n: n.startswith("f(x)")), 20)
        formula = text_of(solution)
        if said != "f(x) = 2x² + 3" or formula != said:
            fail("the panel announced %r and the switch reads %r" % (said, formula))
        print("PASS: heard %r, read %r" % ("1 donne 5", formula), flush=True)
    finally:
        if nuvra is not None:
            try:
                os.killpg(nuvra.pid, signal.SIGTERM)
                nuvra.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                nuvra.kill()
        if xvfb is not None:
            xvfb.terminate()
            try:
                xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(os.environ["XDG_RUNTIME_DIR"], ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        fail(__doc__.strip().splitlines()[-1])
    in_own_session()
    # One bound over everything, should a call into the bus never return.
    signal.signal(signal.SIGALRM, lambda *_: fail("no answer within 150 s"))
    signal.alarm(150)
    run(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
