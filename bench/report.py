#!/usr/bin/env python3
"""Turns the raw results of bench/run.sh (a directory) into one Markdown table per topic.

Google Benchmark results are read from *.json (medians of the repetitions, wall and CPU
time); the start-up, frame and memory benches from their tab-separated outputs.
"""
import json
import os
import re
import statistics
import sys

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def benchmarks(name):
    """{(function, arg): (real_ms, cpu_ms, label)} from the median aggregates."""
    result = {}
    if not os.path.exists(path(name)):
        return result
    with open(path(name)) as f:
        data = json.load(f)
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
            continue
        run = b["run_name"]
        function, _, arg = run.partition("/")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        result[(function, arg)] = (b["real_time"] * scale, b["cpu_time"] * scale, b.get("label", ""))
    return result


def tsv(name):
    if not os.path.exists(path(name)):
        return []
    with open(path(name)) as f:
        lines = [l.rstrip("\n").split("\t") for l in f if "\t" in l]
    return lines[1:] if lines else []


def yes(ok):
    return "yes" if ok else "**no**"


def ms(value):
    return f"{value:.3f}" if value < 1 else f"{value:.2f}" if value < 100 else f"{value:.0f}"


out = []
say = out.append

# 1. 3DS loading
load = benchmarks("load3ds.json")
files = [("0", "apollo.3ds (1.48 MB)"), ("1", "generated 60k points"), ("2", "generated 100k points")]
say("### 1. 3DS loading (ms per load, CPU time; wall time in brackets)\n")
say("| file | read bytes | ours: reader | ours: reader + engine meshes | lib3ds | assimp | lib3ds / ours | assimp / ours | ours / read bytes | goals (>=4x lib3ds, >=10x assimp, <=10x read) |")
say("|---|---|---|---|---|---|---|---|---|---|")
for arg, label in files:
    get = lambda fn: load.get((fn, arg))
    ours, brush, l3, ai, rd = get("Ours"), get("OursBrush"), get("Lib3ds"), get("Assimp"), get("FileBytes")
    if not ours:
        continue
    cell = lambda r: f"{ms(r[1])} ({ms(r[0])})" if r else "n/a"
    ratio = lambda peer: peer[1] / ours[1] if peer else float("nan")
    r3, ra, rr = ratio(l3), ratio(ai), ours[1] / rd[1] if rd else float("nan")
    goals = f"{yes(r3 >= 4)} / {yes(ra >= 10)} / {yes(rr <= 10)}"
    say(f"| {label} | {cell(rd)} | {cell(ours)} | {cell(brush)} | {cell(l3)} | {cell(ai)} | {r3:.1f}x | {ra:.1f}x | {rr:.1f}x | {goals} |")
copy = [load.get(("CopyBytes", a)) for a, _ in files]
if all(copy):
    say("\nPlain memcpy of the bytes already in memory: " + ", ".join(f"{ms(c[1])} ms" for c in copy) + ".")
for key in (("WeldGenerated", ""), ("CalcNormalsGenerated", "")):
    if key in load:
        say(f"{key[0]} (load-time mesh work, 60k model): {ms(load[key][1])} ms CPU.")
hostile = [(key[1], value) for key, value in load.items() if key[0] == "OursHostile"]
if hostile:
    say("\nHostile shapes, whole brush load as start-up runs it (ms per load, CPU time; wall in brackets):\n")
    say("| shape | time | goal (< 1000 ms) |")
    say("|---|---|---|")
    for arg, value in hostile:
        say(f"| {value[2]} | {ms(value[1])} ({ms(value[0])}) | {yes(value[1] < 1000)} |")

# 2. Pictures
pics = benchmarks("pictures.json")
say("\n### 2. Picture decoding vs stb_image (ms per picture, CPU time; wall in brackets)\n")
say("| file | ours | stb_image | stb / ours | goal (at least as fast) |")
say("|---|---|---|---|---|")
for arg in "01234":
    ours, stb = pics.get(("BM_OurReader", arg)), pics.get(("BM_StbImage", arg))
    if not ours or not stb:
        continue
    ratio = stb[1] / ours[1]
    goal = yes(ratio >= 1)
    say(f"| {ours[2]} | {ms(ours[1])} ({ms(ours[0])}) | {ms(stb[1])} ({ms(stb[0])}) | {ratio:.2f}x | {goal} |")

# 3. Metafield
meta = benchmarks("metafield.json")
say("\n### 3. Metafield: one frame's field (46^3 x 8 balls) + height map (ms, CPU time; wall in brackets)\n")
say("| implementation | time | goal (< 0.5 ms) | bit-identical to the plain loops |")
say("|---|---|---|---|")
plain, scene = meta.get(("BM_MetafieldPlainLoops", "")), meta.get(("BM_MetafieldScene", ""))
if plain:
    say(f"| plain loops (cell by cell, balls in order) | {ms(plain[1])} ({ms(plain[0])}) | {yes(plain[1] < 0.5)} | (reference) |")
if scene:
    say(f"| the scene's SampleField + ExtractHeightMap | {ms(scene[1])} ({ms(scene[0])}) | {yes(scene[1] < 0.5)} | checked in the run (the bench fails otherwise) |")
elif plain:
    say("| the scene's SampleField + ExtractHeightMap | **failed: differs from the plain loops** | | **no** |")

# Music memory
rows = tsv("music-memory.tsv")
if rows:
    say("\n### Music: peak resident memory against the music's length (one process per case)\n")
    say("| case | music | peak resident MB | wall ms |")
    say("|---|---|---|---|")
    for case, length, mb, wall in rows:
        say(f"| {case} | {length} | {mb} | {wall} |")

# 4. Start-up
say("\n### 4. Start-up, process start to first frame shown (ms; median of the runs)\n")
runs = []
for name in sorted(os.listdir(OUT)):
    if re.match(r"startup-\d+\.tsv$", name):
        runs.append(tsv(name))
if runs:
    say(f"| step | wall | CPU |")
    say("|---|---|---|")
    steps = [row[0] for row in runs[0]]
    for i, step in enumerate(steps):
        walls = [float(r[i][1]) for r in runs if len(r) > i]
        cpus = [float(r[i][2]) for r in runs if len(r) > i]
        wall, cpu = statistics.median(walls), statistics.median(cpus)
        name = f"**{step}**" if step == "total" else step
        goal = f" (goal < 1000: {yes(wall < 1000)})" if step == "total" else ""
        say(f"| {name} | {ms(wall)}{goal} | {ms(cpu)} |")
demo = os.path.join(OUT, "demo-first-frame.txt")
if os.path.exists(demo):
    with open(demo) as f:
        text = f.read()
    walls = [float(m) for m in re.findall(r"first_frame_wall_ms\t([\d.]+)", text)]
    if walls:
        say(f"\nThe demo itself (`kivera6-invitro --window --no-vsync --test-hold-escape`: start-up, one frame, shutdown), "
            f"process wall time over {len(walls)} runs: median {ms(statistics.median(walls))} ms, "
            f"min {ms(min(walls))} ms.")

# 5. Frames, at the default picture and at four times its pixels
def frames_table(name, title, pixels):
    if not os.path.exists(path(name)):
        return
    rows = tsv(name)
    say(f"\n### {title}, llvmpipe (2 threads), fixed 60 Hz steps, no vsync (ms per frame)\n")
    say(f"Screens: pixels drawn per frame (occlusion query, all passes) / {pixels}. Floors: the same pixels per frame as "
        "full-screen blended quads, one clear, the same present; bilinear from a 512x512 texture (the plain floor, "
        "the goal's), trilinear from a mipmapped 1024x1024 one (how the full-screen overlays are sampled). "
        "CPU: the whole process (rasteriser threads included); main: the main thread alone (scene, GL driver, present). "
        "fps (2 cores): 2000 / process CPU median, what the frame allows when both cores are ours; "
        "fps (wall) is what this loaded machine gave.\n")
    say("| scene | frames | screens | wall median / p99 | CPU median / p99 | main CPU | plain floor CPU | trilinear floor CPU | scene / plain floor | scene / trilinear floor | fps (2 cores) | fps (wall) | goals: <=1.25x plain floor, >=30 fps |")
    say("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        name, frames = r[0], r[1]
        v = [float(x) for x in r[2:]]
        screens = v[0]
        w50, w99, c50, c99, m50, m99, lw50, lw99, lc50, lc99, lm50, lm99, tw50, tw99, tc50, tc99 = v[2:18]
        fps_cores = 2000 / c50 if c50 else float("nan")
        fps_wall = 1000 / w50 if w50 else float("nan")
        if name.startswith("empty"):
            say(f"| {name} | {frames} | - | {ms(w50)} / {ms(w99)} | {ms(c50)} / {ms(c99)} | {ms(m50)} | - | - | - | - | - | - | - |")
            continue
        plain, tri = c50 / lc50, c50 / tc50
        goals = f"{yes(plain <= 1.25)} / {yes(fps_cores >= 30)}"
        say(f"| {name} | {frames} | {screens:.2f} | {ms(w50)} / {ms(w99)} | {ms(c50)} / {ms(c99)} | {ms(m50)} | {ms(lc50)} | {ms(tc50)} | {plain:.2f}x | {tri:.2f}x | {fps_cores:.0f} | {fps_wall:.0f} | {goals} |")


frames_table("scene-frames.tsv", "5. Frame time per scene, 800x600", "480,000")
frames_table("scene-frames-1600x1200.tsv", "5b. Frame time per scene, 1600x1200 (`--resolution 1600x1200`)", "1,920,000")

# 6. Memory
mem = os.path.join(OUT, "memory.txt")
if os.path.exists(mem):
    with open(mem) as f:
        text = f.read()
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    wall = re.search(r"Elapsed \(wall clock\) time.*: ([\d:.]+)", text)
    cmd = re.search(r"Command being timed: \"(.*)\"", text)
    if rss:
        say("\n### 6. Peak resident memory of a whole run\n")
        # Paths relative to the checkout: the report is read on other machines.
        command = cmd.group(1).replace(os.getcwd() + "/", "") if cmd else ""
        say(f"{int(rss.group(1)) / 1024:.0f} MiB (`/usr/bin/time -v {command}`, wall {wall.group(1) if wall else '?'}).")

load = os.path.join(OUT, "load.txt")
if os.path.exists(load):
    with open(load) as f:
        say("\nMachine load during the run (uptime):\n\n" + "".join("    " + l for l in f))

print("\n".join(out))
