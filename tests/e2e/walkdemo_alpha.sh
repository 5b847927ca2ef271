#!/usr/bin/env bash
# walkdemo with a sprite that has per-pixel alpha (drawn by our own script)
# on a 16-bit desktop, where the software renderer blends it every frame:
# the sprite is drawn and follows the Right key, walkdemo ends on Esc, and
# the frames stay cheap.
#
# "Cheap" is counted, not timed. Each blend reads the back screen and the
# sprite through the work surfaces; under wine every surface call of a
# frame (lock, unlock, blit, device context) waits for wined3d's own
# thread, and on a busy 2-core machine each such wait costs milliseconds,
# so the count of surface calls per frame is what sets the frame rate
# there; a copy through device contexts makes four such calls where a
# blit makes one. Wall-clock speed is no measure on such a machine: even
# the keyed sprite, one blit a frame, moves at a fifth to a third of its
# 300 pixels a second there, and twice as fast or slow from one run to the
# next. So the test reads wine's ddraw trace (WINEDEBUG=+ddraw, as wine 8
# writes it) over the frames while the key is held, and requires of each
# frame: no device context, no copy larger than the sprite, and no more
# calls than the blend needs. The software renderer: clear, the two copies
# into the work surfaces, three locks and three unlocks, the present.
# Direct3D (VEXLO_E2E_RENDERER=3d): the sprite's texture is made once and
# the device blends it, so a frame's surface calls are the clear and the
# present; a texture filled again or read back every frame would add locks.
set -u
bin=$1
work=$2
source "$(dirname "$0")/e2e_lib.sh"
rm -rf "$work" && mkdir -p "$work"
dir=$work/walk
trace=$dir/ddraw.txt
if [ "$renderer" = 3d ]; then max_calls_per_frame=2; else max_calls_per_frame=10; fi

mkdir -p "$dir"
python3 "$(dirname "$0")/../../samples/walkdemo/make_player.py" "$dir/Player.png" --alpha ||
  fail "cannot draw the alpha sprite"

# settled_shirt: shirt_centre once two readings in a row agree (walkdemo
# may still be drawing the frames of a key just released); the first
# readings may come before walkdemo has drawn the sprite at all.
settled_shirt() {
  local i last=
  for ((i = 0; i < 50; i++)); do
    if find_shirt; then
      [ "$shirt_x $shirt_y" = "$last" ] && return 0
      last="$shirt_x $shirt_y"
    fi
    sleep 0.3
  done
  fail "the sprite is not seen at rest in the client area ($shirt_geometry)"
}

use_desktop16 "$work"
start_stderr=$trace WINEDEBUG=+ddraw start walk "$(sample walkdemo)" "$dir"
wait_log "$dir" "DirectDraw 関連の初期化は正常に終了しました" 60
expect_renderer "$dir"
log_of "$dir" | grep -qF "A:00000000  B:0000f800  G:000007e0  B:0000001f" ||
  fail "walkdemo's screen is not 16-bit 5:6:5: $(log_of "$dir" | grep -F 'A:0')"
id=$(wait_window Vexlo) || fail "walkdemo shows no window"
xdotool windowfocus --sync "$id" 2>/dev/null
client_area
settled_shirt
start_x=$shirt_x
from=$(wc -l <"$trace")
xdotool keydown Right
sleep 1
xdotool keyup Right
to=$(wc -l <"$trace")
settled_shirt
[ "$shirt_x" -ge $((start_x + 5)) ] || fail "the alpha sprite did not move right ($start_x to $shirt_x)"
xdotool keydown Escape
sleep 0.2
xdotool keyup Escape
wait_exit "$pid_walk" 60
[ "$exit_code" -eq 0 ] || fail "walkdemo exited with $exit_code"

# The frames while Right was held: each ends with the present, which in
# window mode updates the front buffer.
verdict=$(sed -n "$((from + 1)),${to}p" "$trace" | awk -v limit="$max_calls_per_frame" '
  /trace:ddraw:ddraw_surface_update_frontbuffer / { frames++; if (calls > most) most = calls; calls = 0; next }
  frames == 0 { next }
  /trace:ddraw:ddraw_surface7_(GetDC|ReleaseDC) / { dcs++ }
  /trace:ddraw:ddraw_surface7_BltFast / && match($0, /src_rect \([0-9]+,[0-9]+\)-\([0-9]+,[0-9]+\)/) {
    split(substr($0, RSTART + 9, RLENGTH - 9), c, /[^0-9]+/)
    if (c[4] - c[2] > 50 || c[5] - c[3] > 50) big++
  }
  /trace:ddraw:ddraw_surface7_(Lock|Unlock|Blt|BltFast|GetDC|ReleaseDC) / { calls++ }
  END {
    if (frames < 3) print "only " frames + 0 " frames while Right was held"
    else if (dcs) print dcs " device contexts taken in " frames " frames"
    else if (big) print big " copies larger than the sprite in " frames " frames"
    else if (most > limit) print "a frame made " most " surface calls (at most " limit ")"
    else print "ok " frames " frames, at most " most " surface calls each"
  }')
echo "walkdemo with the alpha sprite ($renderer): $verdict"
[ "${verdict%% *}" = ok ] || fail "walkdemo's alpha frames: $verdict"
end_desktop16
pass
