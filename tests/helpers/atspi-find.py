#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Finds a widget of a running program by its role and accessible name over AT-SPI, as a
# screen reader would, for the system tests (tests/support/ProgramRig).
#
#   atspi-find.py PID ROLE NAME [--checked] [--timeout SECONDS]
#
# ROLE is AT-SPI's role name ("radio button", "check box", "push button"). Prints the
# centre of the widget in screen pixels, "X Y", once it is showing (waiting for the
# program to appear on the bus until the timeout, 10 s unless given); with --checked it
# waits instead until the widget is checked and prints "checked". Exit status 0 when
# found, 1 when not (the widgets of that role it saw are named on standard error), 2
# when there is no accessibility bus or no such program on it.
import argparse
import sys
import time

import pyatspi


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue  # an application leaving the bus meanwhile
    return None


def widgets(node, role):
    try:
        if node.getRoleName() == role:
            yield node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from widgets(child, role)
    except Exception:
        return  # a widget destroyed while walking


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pid", type=int)
    parser.add_argument("role")
    parser.add_argument("name")
    parser.add_argument("--checked", action="store_true")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    seen = []
    app = None
    while True:
        app = app or find_app(args.pid)
        if app is not None:
            seen = []
            for widget in widgets(app, args.role):
                seen.append(widget.name)
                if widget.name != args.name:
                    continue
                states = widget.getState()
                if not states.contains(pyatspi.STATE_SHOWING):
                    continue
                if args.checked:
                    if states.contains(pyatspi.STATE_CHECKED):
                        print("checked")
                        return 0
                    continue
                x, y, width, height = widget.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if width > 0 and height > 0:
                    print(x + width // 2, y + height // 2)
                    return 0
        if time.monotonic() >= deadline:
            break
        time.sleep(0.1)
    if app is None:
        print("no program %d on the accessibility bus" % args.pid, file=sys.stderr)
        return 2
    what = "checked " if args.checked else "showing "
    print("no %s%s named %r; seen: %s" % (what, args.role, args.name, ", ".join(map(repr, seen))), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
