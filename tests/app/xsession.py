# SPDX-License-Identifier: GPL-3.0-or-later
"""What the tests that run the program beside an assistive technology
share: a D-Bus session and a virtual X server of their own, the
accessibility bus started before anyone needs it, and processes ended
whatever happens."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def in_own_session(mark):
    """Runs the calling script again inside a D-Bus session of its own and
    exits with its status; mark is the environment variable that tells the
    second run, for which this returns."""
    if os.environ.get(mark) == "1":
        return
    runner = shutil.which("dbus-run-session")
    if not runner:
        fail("dbus-run-session not found (package dbus; scripts/setup.sh installs it)")
    # The accessibility bus puts its socket in the runtime directory: one of
    # our own, so that two of these tests never share it.
    runtime = tempfile.mkdtemp(prefix="nuvra-a11y-run-")
    env = dict(os.environ, **{mark: "1", "XDG_RUNTIME_DIR": runtime})
    # Whatever the caller's bus was, the client and the program share this one.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    try:
        status = subprocess.call([runner, "--", sys.executable] + sys.argv, env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)


def start_xvfb(screen):
    """A virtual X server on a free display; returns (process, display)."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        fail("Xvfb not found (package xvfb; scripts/setup.sh installs it)")
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % screen, "-nolisten", "tcp"],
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


def import_atspi():
    """Gio, GLib and pyatspi, with the registry running."""
    try:
        import gi  # pylint: disable=import-outside-toplevel
        gi.require_version("Atspi", "2.0")
        from gi.repository import Gio, GLib  # pylint: disable=import-outside-toplevel
    except Exception as e:  # pylint: disable=broad-except
        fail("pyatspi is missing (package python3-pyatspi; scripts/setup.sh installs it): %s" % e)
    start_registry(Gio, GLib)
    import pyatspi  # pylint: disable=import-outside-toplevel
    return Gio, GLib, pyatspi


def xdotool(display, args, seconds=20):
    """Real input on the display (and what xdotool prints), bounded."""
    try:
        out = subprocess.run(["xdotool"] + args, env=dict(os.environ, DISPLAY=display), capture_output=True,
                             text=True, timeout=seconds, check=False)
    except subprocess.TimeoutExpired:
        fail("xdotool %s did not return" % " ".join(args))
    return out.stdout.strip()


def end(proc, group=False):
    """Ends a process this test started (with its group when it leads
    one), killing it when it does not go within ten seconds."""
    if proc is None or proc.poll() is not None:
        return
    try:
        if group:
            os.killpg(proc.pid, signal.SIGTERM)
        else:
            proc.terminate()
        proc.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        proc.kill()
        proc.wait()


def bound_everything(seconds):
    """One bound over the whole test, should a call into a bus never return."""
    signal.signal(signal.SIGALRM, lambda *_: fail("no answer within %d s" % seconds))
    signal.alarm(seconds)
