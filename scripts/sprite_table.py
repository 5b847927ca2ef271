#!/usr/bin/env python3
"""Prints the sprite benchmark's tables (markdown) from the outputs that
scripts/sprite_bench.sh collected in DIR: desktopNN-sdl2.txt and
desktopNN-{d3d,soft}-{default,csmt-off}.txt, each made of "key value..."
lines (bench/sprite_bench.cpp, bench/sdl_sprites.c).

  sprite_table.py DIR FRAMES RUNS SPRITES LOAD_BEFORE LOAD_AFTER

Besides the speeds, every run's counted frame must light the same number of
pixels as SDL2's (within 0.5%, for rounding at the soft edges): a row that
does not drew something else, and is marked."""
import os
import sys

ROWS = [
    ("keyed", "keyed (colour key)"),
    ("keyed_alpha128", "keyed, constant alpha 128"),
    ("pixel_alpha", "per-pixel alpha"),
]
RUNS = [
    ("d3d-default", "Direct3D"),
    ("d3d-csmt-off", "Direct3D, CSMT off"),
    ("soft-default", "software"),
    ("soft-csmt-off", "software, CSMT off"),
]


def read(path):
    result = {"rows": {}, "errors": []}
    if not os.path.exists(path):
        result["errors"].append("no output")
        return result
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "row" and len(words) >= 4:
                result["rows"][words[1]] = {
                    "speed": float(words[2]),
                    "lit": int(words[3]),
                    "primitives": int(words[4]) if len(words) > 4 and words[4] != "-" else None,
                    "split": (float(words[5]), float(words[6])) if len(words) > 6 else None,
                }
            elif words[0] == "error":
                result["errors"].append(" ".join(words[1:]))
            else:
                result[words[0]] = words[1:]
    if not result["rows"] and not result["errors"]:
        result["errors"].append("no rows")
    return result


def number(value):
    return "{:,.0f}".format(value)


def table(directory, name, title, sprites):
    sdl = read(os.path.join(directory, name + "-sdl2.txt"))
    runs = {key: read(os.path.join(directory, "%s-%s.txt" % (name, key))) for key, _ in RUNS}
    depth = runs["d3d-default"].get("depth", ["?"])[0]
    print("### %s\n" % title)
    print("Library back screen %s bits a pixel; SDL2 renderer %s on a %s-bit visual. Sprites per second, and "
          "each run's ratio to SDL2.\n" % (depth, sdl.get("driver", ["?"])[0], sdl.get("depth", ["?"])[0]))
    header = "| sprite | SDL2 |" + "".join(" %s | / SDL2 |" % label for _, label in RUNS)
    print(header + " DrawPrimitive calls a frame |")
    print("|---|---:|" + "---:|---:|" * len(RUNS) + "---:|")
    notes = []
    for key, label in ROWS:
        reference = sdl["rows"].get(key)
        cells = [number(reference["speed"]) if reference else "–"]
        for run, runLabel in RUNS:
            row = runs[run]["rows"].get(key)
            if not row:
                cells += ["–", "–"]
                continue
            mark = ""
            if reference and abs(row["lit"] - reference["lit"]) > reference["lit"] * 0.005:
                mark = " (!)"
                notes.append("(!) %s, %s: the frame lit %s pixels where SDL2's lit %s: not the same picture, "
                             "so not the same work." % (label, runLabel, number(row["lit"]),
                                                        number(reference["lit"])))
            cells.append(number(row["speed"]) + mark)
            cells.append("%.2f" % (row["speed"] / reference["speed"]) if reference else "–")
        counts = sorted({str(runs[run]["rows"][key]["primitives"]) for run in ("d3d-default", "d3d-csmt-off")
                         if key in runs[run]["rows"]})
        cells.append(", ".join(counts) if counts else "–")
        print("| %s | %s |" % (label, " | ".join(cells)))
    print()
    print("Milliseconds of a frame (best run) in the calls up to the last draw (clear and %s draws; the "
          "device draws later) and in the present (the rest of the drawing and the copy to the window):\n"
          % "{:,}".format(sprites))
    print("| sprite | SDL2 |" + "".join(" %s |" % label for _, label in RUNS))
    print("|---|---:|" + "---:|" * len(RUNS))
    for key, label in ROWS:
        cells = []
        for result in [sdl] + [runs[run] for run, _ in RUNS]:
            row = result["rows"].get(key)
            split = row and row["split"]
            cells.append("%.2f + %.2f" % split if split else "–")
        print("| %s | %s |" % (label, " | ".join(cells)))
    print()
    for run, runLabel in RUNS:
        flip = runs[run].get("flip_ms")
        if flip:
            notes.append("Present of an empty frame, %s: %s ms with the library's vertical-blank wait, %s ms "
                         "without it (the rows run without it)." % (runLabel, flip[0], flip[1]))
    for result, runLabel in [(sdl, "SDL2")] + [(runs[run], l) for run, l in RUNS]:
        for error in result["errors"]:
            notes.append("%s: %s" % (runLabel, error))
    for note in notes:
        print("- " + note)
    print()


def main():
    directory, frames, runs, sprites, before, after = sys.argv[1:7]
    print("Frames of %s 64x64 sprites at fixed pseudo-random positions on a 640x480 window, each frame cleared, "
          "drawn and presented; best of %s runs of %s frames. CSMT is wine's Direct3D command-stream thread "
          "(on by default). Load average (1, 5, 15 minutes) %s at the start, %s at the end.\n"
          % (sprites, runs, frames, before, after))
    table(directory, "desktop32", "32-bit desktop", int(sprites))
    table(directory, "desktop16", "16-bit desktop", int(sprites))


if __name__ == "__main__":
    main()
