#!/usr/bin/env bash
# walkdemo as a player sees it: its sprite centred at (320, 240) of the
# 640x480 client area, Player.png's pixels exactly (on a 16-bit desktop to
# 5:6:5 precision) over a black screen, on the test display's 32-bit desktop
# and on a 16-bit desktop of its own (a second X server and a copy of the
# wine prefix); the Right key moves it right by whole steps. The client areas
# are kept as walkdemo-32.png and walkdemo-16.png in the work directory.
# Usage: walkdemo.sh BIN WORK [DEPTHS] (default "32 16").
set -u
bin=$1
work=$2
depths=${3:-32 16}
source "$(dirname "$0")/e2e_lib.sh"
rm -rf "$work" && mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)

# check_walkdemo BITS TOLERANCE MASKS: runs walkdemo on the current display,
# checks the colour masks it logged,
# compares its client area and ends it with Esc.
check_walkdemo() {
  local bits=$1 tolerance=$2 dir=$work/walk$1 origin id
  mkdir -p "$dir" && cp "$bin/Player.png" "$dir/"
  start walk "$(sample walkdemo)" "$dir"
  id=$(wait_window Vexlo) || fail "walkdemo shows no window on the $bits-bit desktop"
  wait_log "$dir" "DirectDraw 関連の初期化は正常に終了しました"
  expect_renderer "$dir"
  log_of "$dir" | grep -qF "A:00000000  B:$3" || fail "walkdemo's screen is not $bits-bit: $(log_of "$dir" | grep -F 'A:0')"
  settle 1.5
  origin=$("$WINELOADER" "$bin/client_origin.exe" 2>/dev/null | tr -d '\r') || fail "no client area"
  import -window root "$dir/shot.png" 2>/dev/null || fail "no screenshot"
  /usr/bin/python3 "$here/compare_sprite.py" "$dir/shot.png" $origin "$bin/Player.png" "$tolerance" \
    "$work/walkdemo-$bits.png" || fail "walkdemo's client area on the $bits-bit desktop differs"
  xdotool windowfocus --sync "$id" 2>/dev/null
  settle 0.5
  xdotool keydown Right
  settle 0.3
  xdotool keyup Right
  settle 1
  import -window root "$dir/shot.png" 2>/dev/null || fail "no screenshot"
  /usr/bin/python3 "$here/compare_sprite.py" "$dir/shot.png" $origin "$bin/Player.png" "$tolerance" \
    "$dir/moved.png" right || fail "walkdemo's sprite did not move right on the $bits-bit desktop"
  # Held as long as the Right key: a slow (emulated) program reads its
  # keys less often than a player presses them.
  xdotool keydown Escape
  settle 0.3
  xdotool keyup Escape
  wait_exit "$pid_walk" 15
  [ "$exit_code" -eq 0 ] || fail "walkdemo exited with $exit_code on the $bits-bit desktop"
}

check_walkdemo 32 0 "00ff0000  G:0000ff00  B:000000ff"
[[ " $depths " == *" 16 "* ]] || pass

# ---- A 16-bit desktop -------------------------------------------------------
use_desktop16 "$work"
check_walkdemo 16 8 "0000f800  G:000007e0  B:0000001f"
end_desktop16
pass
