#!/usr/bin/env python3
"""Prints the accessibility tree of the running passenger application as a screen reader sees it
(AT-SPI over the session bus) and lists every control a passenger can operate that has no name.

Run it inside the same D-Bus session as the application, see scripts/atspi-demo.sh. Needs the
python3-pyatspi package. Exit status 1 when an operable control is unnamed."""

import sys
import time

import pyatspi

OPERABLE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
}


def find_app(name, wait_s):
    deadline = time.monotonic() + wait_s
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.5)
    return None


def walk(node, depth, unnamed, out):
    try:
        role = node.getRole()
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
        name, description = node.name, node.description
    except Exception:  # an object that went away while walking
        return
    if showing:
        line = "  " * depth + f"[{node.getRoleName()}] {name!r}"
        if description:
            line += f" — {description!r}"
        out.append(line)
        if role in OPERABLE and not name.strip():
            unnamed.append(line.strip())
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, unnamed, out)


def main():
    app_name = sys.argv[1] if len(sys.argv) > 1 else "taxi-client"
    app = find_app(app_name, 30)
    if app is None:
        print(f"{app_name} is not on the accessibility bus", file=sys.stderr)
        return 2
    out, unnamed = [], []
    walk(app, 0, unnamed, out)
    print("\n".join(out))
    if unnamed:
        print("\nUnnamed operable controls:", *unnamed, sep="\n  ")
        return 1
    print("\nEvery showing operable control has a name.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
