#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A challenge played with real input events on an X display of its own.

A challenge file of one machine, f(x) = 3x + 1 from 1 by 1, is given to
the program on its command line. The crank is turned twice with the space
bar (xdotool, through the X server), then a wrong proposal and the right
one are typed into the "Défi" panel with xdotool's pointer and keyboard,
the panel's controls found where a screen reader finds them (AT-SPI). The
wrong one must be answered with a counterexample that names what the
cards showed, the right one with "Bravo".

Usage: challenge_x_test.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile

from atspi_client_test import Client, extents
from xsession import bound_everything, end, fail, import_atspi, in_own_session, start_xvfb


def write_challenge(path):
    """Memory A is 3x + 1; the file asks for one machine."""
    lines = ["[NuvraMachine]", "valeur a=2.000000", "valeur b=0.000000", "start=1.000000",
             "Increase=1.000000", "TypeFonction=1"]
    memories = {"m_dMemoA_": "1.000000", "m_dMemoB_": "1.000000", "m_dMemoStartValue_": "1.000000",
                "m_dMemoIncrease_": "1.000000", "m_nMemoFunctionType_": "2"}
    for key, value in memories.items():
        for slot in range(1, 11):
            lines.append("%s%d=%s" % (key, slot, value))
    lines += ["strA=2", "strB=0", "[NuvraDefi]", "Machines=1"]
    text = "\n".join(lines) + "\n"
    text = text.replace("m_dMemoA_1=1.000000", "m_dMemoA_1=3.000000")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(program):
    _, GLib, pyatspi = import_atspi()

    home = tempfile.mkdtemp(prefix="nuvra-challenge-")
    xvfb = nuvra = None
    try:
        xvfb, display = start_xvfb((1280, 1024))
        challenge = os.path.join(home, "défi.nuvra")
        write_challenge(challenge)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CONFIG_DIRS=os.path.join(home, "xdg"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

        def xdotool(*args):
            subprocess.run(["xdotool"] + list(args), env=env, check=True, timeout=20,
                           stdout=subprocess.DEVNULL)

        client = Client(pyatspi, GLib)
        nuvra = subprocess.Popen([program, challenge], cwd=home, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        app = client.application("nuvra")

        def control(name, roles=None):
            return client.wait_for(name, lambda: client.find(app, roles, name), 20)

        def click(accessible):
            x, y, w, h = extents(accessible, pyatspi)
            xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
            xdotool("click", "1")

        def heard(start, test, what):
            return client.wait_for(what, lambda: client.announcement_since(start, test), 20)

        check = control("Vérifier")
        scene = control("Machine")
        client.pump(1.0)

        # Two turns of the crank with the space bar, the scene focused.
        click(scene)
        shown = []
        for _ in range(2):
            start = len(client.events)
            xdotool("key", "space")
            said = heard(start, lambda n: " donne " in n, "the end of a turn")
            shown.append(tuple(said.split(" donne ")))
        if shown != [("1", "4"), ("2", "7")]:
            fail("the turns showed %r" % shown)

        def propose(a, b):
            click(control("ax + b"))
            for name, value in (("a", a), ("b", b)):
                click(control(name, ("text", "entry")))
                xdotool("key", "ctrl+a", "BackSpace")
                xdotool("type", value)
            start = len(client.events)
            click(check)
            return heard(start, lambda n: n.startswith(("Pour x", "Essaie", "Bravo")), "the answer")

        wrong = propose("3", "2")
        x, machine = shown[0]
        if wrong != "Pour x = %s, ta fonction donne 5 ; la machine donne %s." % (x, machine):
            fail("the wrong proposal was answered %r" % wrong)
        if client.find(app, None, wrong) is None:
            fail("the panel does not show the answer %r" % wrong)
        right = propose("3", "1")
        if right != "Bravo ! Trouvée en 2 tours et 2 essais.":
            fail("the right proposal was answered %r" % right)
        print("PASS: heard %r, then %r" % (wrong, right), flush=True)
    finally:
        end(nuvra, group=True)
        end(xvfb)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        fail(__doc__.strip().splitlines()[-1])
    in_own_session("NUVRA_CHALLENGE_X_SESSION")
    bound_everything(150)
    run(os.path.abspath(sys.argv[1]))
