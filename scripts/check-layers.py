#!/usr/bin/env python3
"""Fails when a source file includes a unit its CMake library does not link, when units
include each other in a cycle, or when the library table below and the CMake files disagree.

    scripts/check-layers.py [ROOT]   check the tree at ROOT (default: the repository)
    scripts/check-layers.py --self-test
                                     check the repository, then prove the check fails on
                                     planted includes the build would not link, a planted
                                     cycle and a planted link the table does not know

The table is the CMake libraries, bottom to top: the units each is built from and the
libraries it links. A unit may include the units of its own library and of every library
its library links, directly or through another: platform/Files, the picture formats,
platform, the 3DS reader and writer, the engine, time, scenes, the program; the tools
beside the program. tests/, bench/ and fuzz/ may include anything.
Only platform/ talks to the operating system: no other layer includes a system header
(unistd.h, sys/*, windows.h, ...), fontconfig or SDL, so the layers above build for
every system platform/ has sources for.
"""
import os
import re
import shutil
import sys
import tempfile

# (library, its units: "folder/" for a whole folder or "folder/Unit" for one unit, the
# libraries it links). A unit named on its own belongs to that library, not its folder's;
# a unit's sources for one system (FilesPosix.cpp, FilesWindows.cpp) belong with it.
LIBRARIES = [
    ("kivera-files", ["platform/Files", "platform/WideText"], []),
    ("kivera-pictures", ["engine/Picture", "engine/BMP", "engine/TGA", "engine/JPEG"], []),
    ("kivera-png", ["engine/PNG", "engine/FastDeflate"], ["kivera-pictures"]),
    ("kivera-title", ["engine/DemoTitle"], []),
    ("kivera-platform", ["platform/"], ["kivera-files"]),
    ("kivera-3ds", ["model3ds/"], ["kivera-files"]),
    ("kivera-engine", ["engine/"], ["kivera-3ds", "kivera-platform", "kivera-pictures"]),
    ("kivera-time", ["time/"], ["kivera-files"]),
    ("kivera-scenes", ["scenes/"], ["kivera-engine", "kivera-time"]),
    ("kivera-program", ["runtime/"], ["kivera-scenes", "kivera-png", "kivera-title"]),
    ("kivera6-invitro", ["runtime/main"], ["kivera-program"]),
    ("kivera-tool", ["tools/kivera-tool/"], ["kivera-engine", "kivera-time", "kivera-png"]),
    ("kivera-writers", ["tools/datagen/Mp3Writer"], []),
    ("kivera-datagen-config", ["tools/datagen/Config"], ["kivera-files", "kivera-title"]),
    ("kivera-datagen-directory", ["tools/datagen/DataDirectory"], ["kivera-files"]),
    ("kivera-datagen", ["tools/datagen/"],
     ["kivera-datagen-config", "kivera-datagen-directory", "kivera-writers", "kivera-pictures",
      "kivera-3ds", "kivera-time", "kivera-files", "kivera-title"]),
]
ABOVE_ALL = ["tests", "bench", "fuzz"]
# The layers that reach the operating system only through platform/.
ABOVE_THE_SYSTEM = ["model3ds", "engine", "time", "scenes", "runtime"]
CMAKE_FILES = ["CMakeLists.txt", "tools/datagen/CMakeLists.txt"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
OPERATING_SYSTEM = re.compile(
    r"^(sys/.*|unistd\.h|fcntl\.h|spawn\.h|signal\.h|poll\.h|dirent\.h|pthread\.h|dlfcn\.h|"
    r"termios\.h|pwd\.h|windows\.h|winbase\.h|io\.h|direct\.h|share\.h|process\.h|psapi\.h|"
    r"shlobj\.h|fontconfig/.*|SDL.*)$", re.I)
SYSTEM_SOURCE = re.compile(r"(Posix|Windows|Web|GLES2)$")


def library_of(unit):
    """The library a unit ("engine/BMP") is built into, or None."""
    unit = SYSTEM_SOURCE.sub("", unit)
    for name, members, _ in LIBRARIES:
        if unit in members:
            return name
    folders = [(len(member), name) for name, members, _ in LIBRARIES for member in members
               if member.endswith("/") and unit.startswith(member)]
    return max(folders)[1] if folders else None


def reachable(library):
    """The libraries whose units a unit of library may include: itself and what it links."""
    links = {name: set(linked) for name, _, linked in LIBRARIES}
    seen, todo = set(), [library]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo.extend(links.get(current, ()))
    return seen


def top_folder(path):
    return path.split("/", 1)[0]


def source_files(root):
    folders = sorted({member.rstrip("/") if member.endswith("/") else member.rsplit("/", 1)[0]
                      for _, members, _ in LIBRARIES for member in members}) + ABOVE_ALL
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def check_includes(root):
    problems = []
    graph = {}  # unit ("engine/LMO2Classes") -> units it includes
    for path in source_files(root):
        unit = os.path.splitext(path)[0]
        above_all = top_folder(path) in ABOVE_ALL
        source = library_of(unit)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if top_folder(path) in ABOVE_THE_SYSTEM:
            for match in SYSTEM_INCLUDE.finditer(text):
                if OPERATING_SYSTEM.match(match.group(1)):
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{path}:{line}: includes <{match.group(1)}>: the operating "
                                    "system is reached through platform/")
        for match in INCLUDE.finditer(text):
            target_path = match.group(1)
            target_unit = os.path.splitext(target_path)[0]
            target = library_of(target_unit)
            line = text.count("\n", 0, match.start()) + 1
            if above_all:
                continue
            if target is None and top_folder(target_path) not in ABOVE_ALL:
                continue  # a system or third-party header
            if target is None or target not in reachable(source):
                where = target or top_folder(target_path)
                problems.append(f"{path}:{line}: includes {target_path} ({where}), which "
                                f"{source} does not link")
            if target_unit != unit:
                graph.setdefault(unit, set()).add(target_unit)
    problems += [f"unit cycle: {' -> '.join(cycle)}" for cycle in cycles(graph)]
    return problems


def cmake_commands(root, name):
    """(file, target, arguments) of every call of the CMake command name."""
    calls = re.compile(r"^\s*" + name + r"\(\s*([\w-]+)([^)]*)\)", re.M | re.S)
    for cmake in CMAKE_FILES:
        full = os.path.join(root, cmake)
        if os.path.exists(full):
            with open(full, encoding="utf-8") as f:
                text = f.read()
            for match in calls.finditer(text):
                yield cmake, match.group(1), match.group(2).split()


def check_cmake(root):
    """Where the table and the CMake files disagree on what a library is built from or links."""
    problems = []
    table = {name: (members, set(linked)) for name, members, linked in LIBRARIES}
    known = set(table)
    links = {}
    for cmake, target, args in cmake_commands(root, "target_link_libraries"):
        if target in known:
            links.setdefault(target, set()).update(a for a in args if a in known)
    for name, (_, linked) in table.items():
        if links.get(name, set()) != linked:
            problems.append(f"CMake: {name} links {sorted(links.get(name, set()))}, "
                            f"the layer table says {sorted(linked)}")
    for command in ("add_library", "add_executable"):
        for cmake, target, args in cmake_commands(root, command):
            if target not in known:
                continue
            base = os.path.dirname(cmake)
            for source in args:
                if source.endswith(".cpp"):
                    unit = os.path.splitext(os.path.join(base, source).replace(os.sep, "/"))[0]
                    if library_of(unit) != target:
                        problems.append(f"{cmake}: {unit} is built into {target}, the layer "
                                        f"table says {library_of(unit)}")
    # What kivera_layer leaves out of a folder's library (patterns of other systems aside).
    excluded = []
    for cmake in CMAKE_FILES:
        full = os.path.join(root, cmake)
        if os.path.exists(full):
            with open(full, encoding="utf-8") as f:
                for pattern in re.findall(r'EXCLUDE REGEX\s+"([^"]+)"', f.read()):
                    if "${" not in pattern:
                        excluded.append(re.compile(pattern.replace("\\\\", "\\")))
    for cmake, target, args in cmake_commands(root, "kivera_layer"):
        folder = args[0] if args else ""
        if folder + "/" not in table.get(target, ([], set()))[0]:
            problems.append(f"{cmake}: {target} is built from {folder}/, the layer table "
                            f"does not say so")
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)) if os.path.isdir(directory) else []:
            unit = f"{folder}/{os.path.splitext(name)[0]}"
            left_out = any(pattern.search("/" + unit + ".cpp") for pattern in excluded)
            if name.endswith(".cpp") and left_out and library_of(unit) == target:
                problems.append(f"{cmake}: {unit} is left out of {target}, the layer table "
                                f"keeps it there")
    return problems


def check(root):
    return check_cmake(root) + check_includes(root)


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


def plant(root, path, text):
    with open(os.path.join(root, path), "a", encoding="utf-8") as f:
        f.write(text)


def include(header):
    return f'\n#include "{header}"\n'


def self_test(root):
    """The real tree passes; a copy with one planted fault each must fail."""
    ok = not report(root)
    base = set(check(root))
    plants = [
        ("upward include", [("platform/Files.cpp", include("scenes/Room.h"))]),
        ("3DS reader reaching the window module",
         [("model3ds/File3DS.cpp", include("platform/Lumo2.h"))]),
        ("time reaching the engine", [("time/Sync.cpp", include("engine/LMO2Types.h"))]),
        ("picture format reaching texture creation",
         [("engine/TGA.cpp", include("engine/LMO2Textures.h"))]),
        ("window module reaching the picture formats",
         [("platform/Lumo2.cpp", include("engine/Picture.h"))]),
        ("generator reaching the engine", [("tools/datagen/Models.cpp", include("engine/LMO2Brush.h"))]),
        ("tool reaching into the program",
         [("tools/kivera-tool/main.cpp", include("runtime/Kivera_Invitro.h"))]),
        ("layer reaching into the tests", [("scenes/Room.cpp", include("tests/TestSupport.h"))]),
        ("unit cycle", [("engine/LMO2Types.h", include("engine/LMO2_2D.h"))]),
        ("operating-system header above platform/",
         [("runtime/VideoCapture.cpp", "\n#include <unistd.h>\n")]),
        ("CMake link the table does not know",
         [("CMakeLists.txt", "\ntarget_link_libraries(kivera-time PUBLIC kivera-engine)\n")]),
        ("CMake source the table puts elsewhere",
         [("CMakeLists.txt", "\nadd_library(kivera-pictures STATIC engine/LMO2Types.cpp)\n")]),
        ("CMake exclusion the table does not know",
         [("CMakeLists.txt", '\nlist(FILTER sources EXCLUDE REGEX "/(Lumo2)\\\\.cpp$")\n')]),
    ]
    folders = {path.split("/")[0] for path in source_files(root)} | {"tools"}
    for name, edits in plants:
        with tempfile.TemporaryDirectory() as copy:
            for folder in folders - set(ABOVE_ALL):
                shutil.copytree(os.path.join(root, folder), os.path.join(copy, folder))
            shutil.copy(os.path.join(root, "CMakeLists.txt"), copy)
            for path, text in edits:
                plant(copy, path, text)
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
