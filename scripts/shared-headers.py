#!/usr/bin/env python3
"""Header names of drivers/, camera/ and pathmere/ that several modules have, and the bare includes of them there.

A module is a folder below a top folder (drivers/onvif, camera/host, pathmere/grabber). A bare include of such a
name (`#include "Device.h"`) finds whichever namesake comes first on the include path; written by its path below
the top folder (`#include "dynacolor/Device.h"`, `#include "grabber/VideoSource.h"`) it names its module. Exits 1
while a bare one remains.
"""
import collections
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
files = subprocess.check_output(["git", "ls-files"], cwd=root, text=True).split()
scope = ("drivers", "camera", "pathmere")

by_name = collections.defaultdict(list)
for f in files:
    if f.endswith(".h") and "/" in f:
        by_name[os.path.basename(f)].append(f)


def module(path):
    return "/".join(path.split("/")[:2])


shared = {
    name: paths
    for name, paths in by_name.items()
    if len({module(p) for p in paths}) > 1 and any(p.split("/")[0] in scope for p in paths)
}
print("%d shared names, %d headers" % (len(shared), sum(len(p) for p in shared.values())))
for name in sorted(shared):
    print("  %-24s %s" % (name, " ".join(sorted(shared[name]))))

include = re.compile(r'^\s*#\s*include\s+"([^"/]+)"')
bare = []
for f in files:
    if f.split("/")[0] not in scope or not f.endswith((".h", ".cpp")):
        continue
    with open(os.path.join(root, f), errors="replace") as text:
        for number, line in enumerate(text, 1):
            m = include.match(line)
            if m and m.group(1) in shared:
                bare.append("%s:%d: %s" % (f, number, m.group(1)))
print("%d bare includes of shared names in drivers/, camera/ and pathmere/" % len(bare))
for b in bare:
    print("  " + b)
sys.exit(1 if bare else 0)
