#!/usr/bin/python3
"""Reads and drives an application through AT-SPI, as a screen reader does.

    atspi_client.py tree PID                     the application's tree as JSON
    atspi_client.py do PID ROLE NAME ACTION      does ACTION on the first showing node with
                                                 that role and name; exit 1 when there is none
    atspi_client.py events PID SECONDS           the text-change events of the application for
                                                 SECONDS, as JSON; says "listening" on
                                                 standard error once it listens
    atspi_client.py runs PID ROLE NAME           the text of that node and, for every offset,
                                                 the attribute run around it, as JSON

Runs with Debian's python3 and python3-pyatspi, on the accessibility bus that the session bus
names (tools/with-accessibility-bus).
"""

import json
import sys

from gi.repository import GLib

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit(f"no application with process {pid} on the accessibility bus")


def node(accessible):
    states = sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates())
    actions = []
    try:
        action = accessible.queryAction()
        actions = [action.getName(index) for index in range(action.nActions)]
    except NotImplementedError:
        pass
    text = None
    try:
        text = accessible.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    children = []
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            children.append(node(child))
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": states,
        "actions": actions,
        "text": text,
        "children": children,
    }


def find(accessible, role, name):
    showing = accessible.getState().contains(pyatspi.STATE_SHOWING)
    if showing and accessible.getRoleName() == role and accessible.name == name:
        return accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def showing(pid, role, name):
    target = find(application(int(pid)), role, name)
    if target is None:
        raise SystemExit(f"no showing {role} named {name!r}")
    return target


def text_events(pid, seconds):
    app = application(pid)
    seen = []

    def heard(event):
        try:
            if event.source.get_application() != app:
                return
        except Exception:
            return
        seen.append({
            "type": event.type,
            "role": event.source.getRoleName(),
            "name": event.source.name,
            "offset": event.detail1,
            "length": event.detail2,
            "text": event.any_data if isinstance(event.any_data, str) else None,
        })

    pyatspi.Registry.registerEventListener(heard, "object:text-changed")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    GLib.idle_add(lambda: print("listening", file=sys.stderr, flush=True) and False)
    pyatspi.Registry.start()
    return seen


def main(argv):
    if len(argv) >= 3 and argv[1] == "tree":
        json.dump(node(application(int(argv[2]))), sys.stdout, ensure_ascii=False)
        return 0
    if len(argv) == 6 and argv[1] == "do":
        action = showing(argv[2], argv[3], argv[4]).queryAction()
        for index in range(action.nActions):
            if action.getName(index) == argv[5]:
                return 0 if action.doAction(index) else 1
        print(f"{argv[4]!r} offers no {argv[5]}", file=sys.stderr)
        return 1
    if len(argv) == 5 and argv[1] == "runs":
        text = showing(argv[2], argv[3], argv[4]).queryText()
        runs = []
        for offset in range(text.characterCount):
            _, start, end = text.getAttributes(offset)
            runs.append([start, end])
        json.dump({"text": text.getText(0, -1), "runs": runs}, sys.stdout, ensure_ascii=False)
        return 0
    if len(argv) == 4 and argv[1] == "events":
        json.dump(text_events(int(argv[2]), float(argv[3])), sys.stdout, ensure_ascii=False)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
