#!/usr/bin/python3
"""Reads a program's accessible tree over the accessibility bus, as a screen reader does.

Usage: accessible-tree.py PID. Once it has found the program and listens to its events it prints
"ready". Then for each line "tree" on its input it prints one line per object of the program's
tree, depth first, and "end"; and as they come, one line per change of an object's text or name.
Fields are separated by tabs:
    object DEPTH ROLE NAME STATES VALUE    STATES: the ones of focusable, focused, enabled
    text-inserted ROLE NAME TEXT       NAME as the reader had it before
    name-changed ROLE NAME NEW-NAME
Debian's python3 with its AT-SPI bindings (scripts/setup.sh), whatever python is first in PATH.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

STATES = [("focusable", Atspi.StateType.FOCUSABLE), ("focused", Atspi.StateType.FOCUSED),
          ("enabled", Atspi.StateType.ENABLED)]


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def say(*fields):
    print("\t".join(clean(str(field)) for field in fields), flush=True)


def find_program(pid):
    """The program once it is on the bus: the toolkit registers it there as it starts, and on a
    loaded machine the bus may take a while to say so. None if it has not after half a minute."""
    for _ in range(600):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            program = desktop.get_child_at_index(index)
            if program is not None and program.get_process_id() == pid:
                return program
        time.sleep(0.05)
    return None


def print_tree(node, depth):
    states = node.get_state_set()
    value = Atspi.Value.get_current_value(node) if "Value" in node.get_interfaces() else None
    say("object", depth, node.get_role_name(), node.get_name(),
        ",".join(name for name, state in STATES if states.contains(state)),
        "" if value is None else "%g" % value)
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            print_tree(child, depth + 1)


def main():
    pid = int(sys.argv[1])
    program = find_program(pid)
    if program is None:
        say("error", "no program with process id %d on the accessibility bus" % pid)
        return 1

    def on_event(event):
        source = event.source
        if source is None or source.get_process_id() != pid:
            return
        if event.type.startswith("object:text-changed:insert"):
            say("text-inserted", source.get_role_name(), source.get_name(), event.any_data)
        else:
            say("name-changed", source.get_role_name(), source.get_name(), event.any_data)

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:text-changed:insert")
    listener.register("object:property-change:accessible-name")

    def on_input(stream, condition):
        line = stream.readline()
        if not line:
            Atspi.event_quit()
            return False
        if line.strip() == "tree":
            program.clear_cache()
            for index in range(program.get_child_count()):
                print_tree(program.get_child_at_index(index), 0)
            say("end")
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
