#!/usr/bin/python3
"""The layers' include rules, read from the sources: a file includes only files of its
own layer or of the layers below it, and within a layer no unit (a .h and its .cpp)
includes one that, directly or through others, includes it back.

usage: include_layers.py SOURCE_DIR LAYER...   (the layers to check)
"""
import os
import re
import sys

# What each layer may include: itself and the layers it stands on.
BELOW = {
    "bitmap": [],
    "files": ["bitmap"],
    "core": ["bitmap", "files"],
    "ui": ["bitmap", "files", "core"],
    "cli": ["bitmap", "files", "core"],
    "app": ["bitmap", "files", "core", "ui"],
}
INCLUDE = re.compile(r'^#include "(\w+)/(\w+)\.h"', re.M)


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
