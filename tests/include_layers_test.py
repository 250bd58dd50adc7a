#!/usr/bin/python3
"""The include check itself: a small tree of layers that keeps every rule passes, and
each planted violation fails it, naming the file at fault.

usage: include_layers_test.py CHECK_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

CLEAN = {
    "bitmap/raster.h": '#include <cstdint>\n',
    "bitmap/raster.cpp": '#include "bitmap/raster.h"\n#include <vector>\n',
    "files/rim.h": '#include "bitmap/raster.h"\n#include "files/system_handle.h"\n',
    "files/rim.cpp": '#include "files/rim.h"\n',
    "files/linux/rim.cpp": '#include "files/rim.h"\n#include "files/linux/descriptors.h"\n#include <unistd.h>\n',
    "files/linux/descriptors.h": '#include <sys/stat.h>\n',
    "files/windows/rim.cpp": '#include "files/rim.h"\n#include <windows.h>\n',
    "core/join.cpp": '#include "files/rim.h"\n#include <libimagequant.h>\n',
    "app/end_of_session.cpp": '#include <unistd.h>\n',
}

# (what is planted, the text added to which files, what the report must name)
PLANTED = [
    ("a system header in bitmap/", {"bitmap/raster.cpp": '#include <sys/mman.h>\n'}, "bitmap/raster.cpp"),
    ("a system header in core/", {"core/join.cpp": '#include <fcntl.h>\n'}, "core/join.cpp"),
    ("a system header in palette/", {"palette/census.cpp": '#include <unistd.h>\n'}, "palette/census.cpp"),
    ("a system header in files/' shared code", {"files/rim.cpp": '#include <sys/stat.h>\n'}, "files/rim.cpp"),
    ("a system header in a front end's file not its own", {"cli/main.cpp": '#include <fcntl.h>\n'}, "cli/main.cpp"),
    ("a side's header in a shared header", {"files/rim.h": '#include "files/linux/descriptors.h"\n'}, "files/rim.h"),
    ("a side's header above files/", {"core/join.cpp": '#include "files/linux/descriptors.h"\n'}, "core/join.cpp"),
    ("one side including the other", {"files/windows/rim.cpp": '#include "files/linux/descriptors.h"\n'},
     "files/windows/rim.cpp"),
    ("a layer above", {"files/linux/rim.cpp": '#include "core/join.h"\n'}, "files/linux/rim.cpp"),
    ("a cycle within a side", {"files/linux/descriptors.h": '#include "files/linux/pair.h"\n',
                               "files/linux/pair.h": '#include "files/linux/descriptors.h"\n'}, "include cycle"),
]

def run(check, tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        return result.returncode, result.stdout


def main():
    check = sys.argv[1]
    failures = []
    code, report = run(check, CLEAN)
    if code != 0:
        failures.append(f"the clean tree fails the check:\n{report}")
    for what, planted, named in PLANTED:
        tree = dict(CLEAN)
        for path, text in planted.items():
            tree[path] = tree.get(path, "") + text
        code, report = run(check, tree)
        if code == 0 or named not in report:
            failures.append(f"{what} passes the check (exit {code}):\n{report}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
