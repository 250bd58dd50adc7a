#!/usr/bin/python3
"""The layers' include rules, read from the sources: a file includes only files of its
own layer or of the layers below it, and within a layer no unit (a .h and its .cpp)
includes one that, directly or through others, includes it back. bitmap/ is the format
over bytes and the standard library: it includes no system header (<unistd.h>,
<sys/stat.h>...), but for the advice on fresh memory that only the system can give.

usage: include_layers.py SOURCE_DIR LAYER...   (the layers to check)
"""
import os
import re
import sys

# What each layer may include: itself and the layers it stands on.
BELOW = {
    "bitmap": [],
    "files": ["bitmap"],
    "palette": ["bitmap", "files"],
    "core": ["bitmap", "files", "palette"],
    "ui": ["bitmap", "files", "palette", "core"],
    "cli": ["bitmap", "files", "palette", "core"],
    "app": ["bitmap", "files", "palette", "core", "ui"],
}
INCLUDE = re.compile(r'^#include "(\w+)/(\w+)\.h"', re.M)
# A header of the system or of C, as opposed to the C++ library's <cstdint>, <span>...
SYSTEM_INCLUDE = re.compile(r'^#include <([\w/]+\.h)>', re.M)
# The layers that stay clear of the system, and the files that may still reach it.
NO_SYSTEM = {"bitmap": {("raster_memory.cpp", "sys/mman.h"), ("raster_memory.cpp", "unistd.h")}}


def system_includes(root, layer):
    """The (file, header) pairs of the layer's files that include a system header."""
    found = []
    folder = os.path.join(root, layer)
    for name in sorted(os.listdir(folder)):
        if os.path.splitext(name)[1] in (".h", ".cpp"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                found += [(name, header) for header in SYSTEM_INCLUDE.findall(f.read())]
    return found


def units(root, layer):
    """unit name -> the (layer, unit) pairs its header and source include."""
    graph = {}
    folder = os.path.join(root, layer)
    for name in sorted(os.listdir(folder)):
        unit, ext = os.path.splitext(name)
        if ext not in (".h", ".cpp"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            graph.setdefault(unit, set()).update(INCLUDE.findall(f.read()))
    return graph


def main():
    root, checked = sys.argv[1], sys.argv[2:]
    problems = []
    for layer in checked:
        allowed = BELOW[layer] + [layer]
        if layer in NO_SYSTEM:
            for name, header in system_includes(root, layer):
                if (name, header) not in NO_SYSTEM[layer]:
                    problems.append(f"{layer}/{name} includes <{header}>, a system header")
        graph = units(root, layer)
        for unit, includes in graph.items():
            for other_layer, other in sorted(includes):
                if other_layer not in allowed:
                    problems.append(f"{layer}/{unit} includes {other_layer}/{other}.h, a layer above it")
        # A cycle among the layer's own units, found by a depth-first walk.
        inner = {u: {o for l, o in inc if l == layer and o != u} for u, inc in graph.items()}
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
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
