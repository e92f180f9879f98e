#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own, or when units include each other
in a cycle.

    scripts/check-layers.py [ROOT]   check the tree at ROOT (default: the repository)
    scripts/check-layers.py --self-test
                                     check the repository, then prove the check fails on a
                                     planted upward include and on a planted cycle

Layers, bottom to top (a folder may include its own and any lower folder):
    platform, model3ds (the 3DS reader), engine, time, scenes, runtime (the program).
The tools stand beside the program: each tool folder sees the layers, never the program or
another tool. tests/, bench/ and fuzz/ may include anything.
Only platform/ talks to the operating system: no other layer includes a system header
(unistd.h, sys/*, windows.h, ...), fontconfig or SDL, so the layers above build for
every system platform/ has sources for.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

LAYERS = ["platform", "model3ds", "engine", "time", "scenes", "runtime"]
TOOLS = ["tools/kivera-tool", "tools/datagen"]
ABOVE_ALL = ["tests", "bench", "fuzz"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
OPERATING_SYSTEM = re.compile(
    r"^(sys/.*|unistd\.h|fcntl\.h|spawn\.h|signal\.h|poll\.h|dirent\.h|pthread\.h|dlfcn\.h|"
    r"termios\.h|pwd\.h|windows\.h|winbase\.h|io\.h|direct\.h|share\.h|process\.h|psapi\.h|"
    r"shlobj\.h|fontconfig/.*|SDL.*)$", re.I)


def folder_of(path):
    """The checked folder a repository path belongs to, or None."""
    for tool in TOOLS:
        if path.startswith(tool + "/"):
            return tool
    top = path.split("/", 1)[0]
    return top if top in LAYERS or top in ABOVE_ALL else None


def allowed(source, target):
    if source in ABOVE_ALL:
        return True
    if source in TOOLS:
        return target == source or target in LAYERS and target != "runtime"
    return target in LAYERS and LAYERS.index(target) <= LAYERS.index(source)


def source_files(root):
    for folder in LAYERS + TOOLS + ABOVE_ALL:
        base = os.path.join(root, folder)
        for directory, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def check(root):
    problems = []
    graph = {}  # unit ("engine/LMO2Classes") -> units it includes
    for path in source_files(root):
        source = folder_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        unit = os.path.splitext(path)[0]
        if source in LAYERS and source != "platform":
            for match in SYSTEM_INCLUDE.finditer(text):
                if OPERATING_SYSTEM.match(match.group(1)):
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{path}:{line}: includes <{match.group(1)}>: the operating "
                                    "system is reached through platform/")
        for match in INCLUDE.finditer(text):
            target_path = match.group(1)
            target = folder_of(target_path)
            line = text.count("\n", 0, match.start()) + 1
            if target is None:
                continue
            if not allowed(source, target):
                problems.append(f"{path}:{line}: includes {target_path}, which is above {source}")
            target_unit = os.path.splitext(target_path)[0]
            if target_unit != unit and source not in ABOVE_ALL:
                graph.setdefault(unit, set()).add(target_unit)
    problems += [f"unit cycle: {' -> '.join(cycle)}" for cycle in cycles(graph)]
    return problems


def cycles(graph):
    """One cycle per strongly connected group of units (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(graph.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                found.append(sorted(group) + [sorted(group)[0]])

    sys.setrecursionlimit(10000)
    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return found


def plant(root, path, include):
    quoted = include if include.startswith("<") else f'"{include}"'
    with open(os.path.join(root, path), "a", encoding="utf-8") as f:
        f.write(f"\n#include {quoted}\n")


def self_test(root):
    """The real tree passes; a copy with a planted upward include or cycle must fail."""
    ok = not report(root)
    base = set(check(root))
    plants = [
        ("upward include", [("platform/Files.cpp", "scenes/Room.h")]),
        ("tool reaching into the program", [("tools/kivera-tool/main.cpp", "runtime/Kivera_Invitro.h")]),
        ("unit cycle", [("engine/LMO2Types.h", "engine/LMO2_2D.h")]),
        ("operating-system header above platform/", [("runtime/VideoCapture.cpp", "<unistd.h>")]),
    ]
    for name, edits in plants:
        with tempfile.TemporaryDirectory() as copy:
            for folder in LAYERS + TOOLS:
                src = os.path.join(root, folder)
                if os.path.isdir(src):
                    shutil.copytree(src, os.path.join(copy, folder))
            for path, include in edits:
                plant(copy, path, include)
            if not set(check(copy)) - base:
                print(f"self-test: the planted {name} was not caught")
                ok = False
            else:
                print(f"self-test: the planted {name} is caught")
    return 0 if ok else 1


def report(root):
    problems = check(root)
    for problem in problems:
        print(problem)
    return problems


def main(argv):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if argv[1:2] == ["--self-test"]:
        return self_test(here)
    root = argv[1] if len(argv) > 1 else here
    return 1 if report(root) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
