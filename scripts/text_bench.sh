#!/usr/bin/env bash
# The text benchmark: builds text_bench in the win64 tree and runs it under
# wine, full screen (640x480, 16 bits) inside the wine virtual desktop
# "vexlo", once with the bitmap glyph caches and once with the texture glyph
# caches of the Direct3D renderer; prints the tables and writes them to
# build/bench/text_results.md.
#
#   scripts/text_bench.sh [batches] [lines per batch]
# VEXLO_WIN64_BUILD names the build tree (default build/win64). Without a
# DISPLAY a private Xvfb is started for the run and stopped afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${VEXLO_WIN64_BUILD:-build/win64}
[ -f "$build/build.ninja" ] || cmake --preset win64 >/dev/null
cmake --build "$build" --target text_bench >/dev/null

source scripts/wine-env.sh
source scripts/bench-desktop.sh
cleanup() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
# Full-screen modes can be set inside a virtual desktop only.
bench_desktop text_bench.exe

mkdir -p build/bench
echo "Text: a cached 40-character line against GDI TextOutA (win64 under wine)"
{
  timeout 300 "$WINELOADER" "$build/bin/text_bench.exe" "${1:-7}" "${2:-2000}" 2>/dev/null | tr -d '\r'
  echo
  # The same with the Direct3D renderer: the default font's texture cache.
  timeout 300 "$WINELOADER" "$build/bin/text_bench.exe" "${1:-7}" "${2:-2000}" texture 2>/dev/null | tr -d '\r'
} | tee build/bench/text_results.md
