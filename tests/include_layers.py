#!/usr/bin/python3
"""The layers' include rules, read from the sources:
- a file includes only files of its own layer or of the layers below it;
- within a layer no unit (a .h and its .cpp) includes one that, directly or through
  others, includes it back;
- every system call below the front ends is files/'s: bitmap/, palette/, core/ and the
  shared files of files/ include no system header (<unistd.h>, <sys/stat.h>,
  <windows.h>...); only files/linux/ and files/windows/, the two sides of the one
  interface, do, and the front ends only for the few calls that are their own;
- the sides stay apart: shared code includes neither side's headers, and neither side
  includes the other's.

usage: include_layers.py SOURCE_DIR   (every layer present under it is checked)
"""
import os
import re
import sys

# What each layer may include: itself and the layers it stands on, bottom first.
BELOW = {
    "bitmap": [],
    "files": ["bitmap"],
    "palette": ["bitmap", "files"],
    "core": ["bitmap", "files", "palette"],
    "ui": ["bitmap", "files", "palette", "core"],
    "cli": ["bitmap", "files", "palette", "core"],
    "app": ["bitmap", "files", "palette", "core", "ui"],
}
# The folders of files/ that make the system calls, one for each system.
SIDES = ("files/linux", "files/windows")
INCLUDE = re.compile(r'^#include "(\w+)/([\w/]+)\.h"', re.M)
# A header of the system or of C, as opposed to the C++ library's <cstdint>, <span>...
SYSTEM_INCLUDE = re.compile(r'^#include <([\w/]+\.h)>', re.M)
# Libraries the layers are built on (Qt, libimagequant and its OpenMP), which make the
# system calls their own work needs.
LIBRARY_HEADERS = ("Qt", "libimagequant.h", "omp.h")
# The front ends' own system calls: the console's terminal test, the window system's
# connection, the session's end.
FRONT_END_SYSTEM = {
    "ui": {("dialog_window.cpp", "xcb/xcb.h"), ("window_frame.cpp", "windows.h")},
    "app": {("end_of_session.cpp", "sys/socket.h"), ("end_of_session.cpp", "unistd.h"),
            ("end_of_session_windows.cpp", "windows.h")},
}


def sources(root, layer):
    """(path relative to the layer, text) of the layer's .h and .cpp files, sides included."""
    found = []
    top = os.path.join(root, layer)
    for folder, dirs, names in os.walk(top):
        dirs.sort()
        for name in sorted(names):
            if os.path.splitext(name)[1] in (".h", ".cpp"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    found.append((os.path.relpath(path, top).replace(os.sep, "/"), f.read()))
    return found


def side_of(path):
    """The side folder `path` (as "layer/rest") lies in, or None for shared code."""
    return next((side for side in SIDES if path.startswith(side + "/")), None)


def check_layer(root, layer):
    problems = []
    allowed = BELOW[layer] + [layer]
    graph = {}
    for name, text in sources(root, layer):
        where = f"{layer}/{name}"
        side = side_of(where)
        if side is None:
            for header in SYSTEM_INCLUDE.findall(text):
                if not header.startswith(LIBRARY_HEADERS) and (name, header) not in FRONT_END_SYSTEM.get(layer, ()):
                    problems.append(f"{where} includes <{header}>, a system header")
        unit = os.path.splitext(name)[0]
        includes = graph.setdefault(unit, set())
        for other_layer, other in INCLUDE.findall(text):
            included = f"{other_layer}/{other}.h"
            if other_layer not in allowed:
                problems.append(f"{where} includes {included}, a layer above it")
            other_side = side_of(included)
            if other_side is not None and other_side != side:
                problems.append(f"{where} includes {included}, " +
                                ("a side of the system rim" if side is None else "the other side"))
            if other_layer == layer:
                includes.add(other)
    # A cycle among the layer's own units, found by a depth-first walk.
    inner = {u: {o for o in inc if o != u} for u, inc in graph.items()}
    state = {}

    def walk(u, path):
        state[u] = "open"
        for o in sorted(inner.get(u, ())):
            if state.get(o) == "open":
                problems.append("include cycle: " + " -> ".join(path[path.index(o):] + [o]))
            elif o not in state:
                walk(o, path + [o])
        state[u] = "done"

    for u in sorted(inner):
        if u not in state:
            walk(u, [u])
    return problems


def main():
    root = sys.argv[1]
    layers = [layer for layer in BELOW if os.path.isdir(os.path.join(root, layer))]
    problems = [p for layer in layers for p in check_layer(root, layer)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
