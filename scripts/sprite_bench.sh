#!/usr/bin/env bash
# The sprite benchmark: frames of 64x64 sprites on a 640x480 window through
# the library's Direct3D renderer and its software renderer (sprite_bench.exe,
# win64 under wine, one process each, each under wine's default Direct3D
# configuration and with its command-stream thread off) and through SDL2's
# OpenGL renderer
# (sdl_sprites, native), on the same X display and so the same Mesa
# rasteriser. Runs on a 32-bit desktop (DISPLAY, else a private 24-bit Xvfb)
# and on a 16-bit one (always a private 16-bit Xvfb); prints the tables and
# writes them to build/bench/sprite_results.md.
#
#   scripts/sprite_bench.sh [frames] [runs] [sprites]
# Each row is the best of `runs` runs (default 5) of `frames` frames (default
# 50) of `sprites` sprites (default 1000). VEXLO_WIN64_BUILD names the win64
# tree (default build/win64); VEXLO_SPRITE_FRAMES_DIR, when set, receives
# each implementation's first counted frame of each row as a PPM picture.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

frames=${1:-50}
runs=${2:-5}
sprites=${3:-1000}
build=${VEXLO_WIN64_BUILD:-build/win64}
bench=build/bench
out=$bench/sprite_raw
dump=${VEXLO_SPRITE_FRAMES_DIR:-}

[ -f "$build/build.ninja" ] || cmake --preset win64 >/dev/null
cmake --build "$build" --target sprite_bench --parallel 2 >/dev/null
cmake -S . -B "$bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_BENCH=ON -DVEXLO_TESTS=OFF \
  -DVEXLO_SANITIZE=OFF >/dev/null
cmake --build "$bench" --target sdl_sprites --parallel 2 >/dev/null
python3 bench/make_sprites.py "$bench/sprites"
rm -rf "$out" && mkdir -p "$out"
if [ -n "$dump" ]; then
  mkdir -p "$dump"
  dump=$(cd "$dump" && pwd)
fi
exe=$(cd "$build/bin" && pwd)/sprite_bench.exe
sdl=$(cd "$bench/bin" && pwd)/sdl_sprites

source scripts/wine-env.sh
xvfb_pids=()
cleanup() {
  local pid
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# start_xvfb DEPTH: a private Xvfb of that depth; its display in $display.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "1024x768x$1" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pids+=($!)
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  display=":$n"
}

# run_set NAME DISPLAY DEPTH: the three implementations one after the other
# (never two library programs at once: the second would end itself).
run_set() {
  local name=$1 depth=$3
  export DISPLAY=$2
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 "$WINELOADER" wineboot -u >/dev/null 2>&1 || true
    timeout 60 "$WINESERVER" -w || true
  fi
  timeout 600 "$sdl" "$frames" "$runs" "$sprites" "$bench/sprites" ${dump:+"$dump"} 2>/dev/null \
    >"$out/$name-sdl2.txt" || true
  # Each renderer twice: under wine's default configuration, where wined3d
  # runs the device's commands on a thread of its own (CSMT), and with that
  # thread off (WINE_D3D_CONFIG, read by wined3d at start; the prefix's
  # registry stays as it is).
  local renderer config
  for renderer in d3d soft; do
    for config in default csmt-off; do
      local settings=()
      [ "$config" = default ] || settings=(WINE_D3D_CONFIG=csmt=0x0)
      (cd "$bench/sprites" &&
        env "${settings[@]}" timeout 600 "$WINELOADER" "$exe" "$renderer" "$depth" "$frames" "$runs" "$sprites" . \
          ${dump:+"$(winepath_of "$dump")"} 2>/dev/null | tr -d '\r' >"$here/$out/$name-$renderer-$config.txt") || true
    done
  done
  # The wine programs of this display are gone before the next display.
  timeout 60 "$WINESERVER" -w || true
}

# The Windows path of a directory (wine maps / to drive Z:).
winepath_of() { local p; p=$(cd "$1" && pwd); echo "Z:${p//\//\\}"; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
if [ -n "${DISPLAY:-}" ]; then
  display32=$DISPLAY
else
  start_xvfb 24
  display32=$display
fi
start_xvfb 16
display16=$display
run_set desktop32 "$display32" 32
run_set desktop16 "$display16" 16
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Sprites: $sprites 64x64 sprites a frame, 640x480 window, best of $runs runs of $frames frames"
python3 scripts/sprite_table.py "$out" "$frames" "$runs" "$sprites" "$load_before" "$load_after" |
  tee "$bench/sprite_results.md"
