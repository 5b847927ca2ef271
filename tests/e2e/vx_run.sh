#!/usr/bin/env bash
# ./vx run as a user on a machine without a display runs it.
#
# walkdemo --seconds 4 --keys Right:1 must end by itself within a minute with
# exit code 0, say first that it runs on a private display, report the exit
# code, the log and the screenshots, and leave screenshots of walkdemo's
# client area whose last one (also screen.png) shows the sprite right of the
# centre. textloop --vnc must serve its display on 127.0.0.1 and keep running
# until Ctrl-C, which must end it and still report its log. After each run no
# process it started is left (the ids it wrote to pids.txt, and any process
# of its wine prefix).
#
# This test runs inside ./vx test, which has its own Xvfb and sets DISPLAY
# and WINEPREFIX for its wine programs. The child gets no DISPLAY, so it takes
# the path of a machine without one; it then uses a private Xvfb and its own
# prefix, build/run/wineprefix, with its own wineserver (a wineserver serves
# one prefix): the suite's wineserver and display are never touched, and the
# test checks that they are still there afterwards.
set -u
bin=$1
work=$2
source "$(dirname "$0")/e2e_lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rm -rf "$work" && mkdir -p "$work"
run_prefix=$root/build/run/wineprefix

# prefix_pids PREFIX: the processes whose environment names the wine prefix.
prefix_pids() {
  grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
  return 0
}

# suite_server: the wineserver of the suite's prefix, if one runs.
suite_server() {
  local pid
  [ -n "${WINEPREFIX:-}" ] || return 0
  for pid in $(prefix_pids "$WINEPREFIX"); do
    [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == wineserver* ]] && echo "$pid"
  done
  return 0
}

# expect_all_ended PROGRAM: every process in build/run/PROGRAM/pids.txt
# ("PID START NAME") has ended (no process of that id and start time), and no
# process of the run's prefix is left.
expect_all_ended() {
  local pids=$root/build/run/$1/pids.txt pid name i left
  [ -s "$pids" ] || fail "no $pids"
  grep -q ' Xvfb$' "$pids" || fail "$pids names no Xvfb: $(tr '\n' ' ' <"$pids")"
  grep -q ' wineserver' "$pids" || fail "$pids names no wineserver: $(tr '\n' ' ' <"$pids")"
  while read -r pid start name; do
    if [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f20)" = "$start" ]; then
      fail "process $pid ($name) of ./vx run $1 is still running"
    fi
  done <"$pids"
  left=$(prefix_pids "$run_prefix")
  [ -z "$left" ] || fail "processes of $run_prefix left: $left"
}

suite_server_before=$(suite_server)
suite_display=${DISPLAY:-}
echo "the suite's display: ${suite_display:-none}; its wineserver: ${suite_server_before:-none}"

# ---- walkdemo: ends by itself ------------------------------------------------
out=$work/walkdemo.txt
start_time=$SECONDS
(cd "$root" && exec env -u DISPLAY timeout -k 10 60 ./vx run walkdemo --seconds 4 --keys Right:1) >"$out" 2>&1
code=$?
echo "./vx run walkdemo: exit code $code after $((SECONDS - start_time)) s"
cat "$out"
[ $code -eq 0 ] || fail "./vx run walkdemo ended with $code (124: still running after 60 s)"
head -n1 "$out" | grep -q "walkdemo runs on a private virtual display" ||
  fail "the first line does not say that walkdemo runs on a private display"
for line in "walkdemo exited with code 0" "its log: build/run/walkdemo/AppLog.txt" \
  "screenshots: build/run/walkdemo/shot-001.png" "the last also as build/run/walkdemo/screen.png"; do
  grep -qF "$line" "$out" || fail "no '$line' in the output"
done
shots=$root/build/run/walkdemo
count=$(find "$shots" -name 'shot-*.png' | wc -l)
[ "$count" -ge 3 ] || fail "$count screenshots in $shots, expected one a second for 4 s"
last=$(find "$shots" -name 'shot-*.png' | sort | tail -n1)
cmp -s "$last" "$shots/screen.png" || fail "screen.png is not the last screenshot $last"
/usr/bin/python3 "$here/compare_sprite.py" "$shots/screen.png" 0 0 "$bin/Player.png" 0 \
  "$work/walkdemo-screen.png" right || fail "the last screenshot does not show the sprite right of the centre"
log_of "$shots" | grep -qF "ＣＯＭを終了... 完了" || fail "walkdemo's log does not end as after Esc"
expect_all_ended walkdemo

# ---- textloop with --vnc: runs until Ctrl-C ----------------------------------
out=$work/textloop.txt
# A group of its own, so that Ctrl-C can be sent to it as a terminal does:
# to every process of the foreground group.
(cd "$root" && exec env -u DISPLAY setsid ./vx run textloop --vnc) >"$out" 2>&1 &
vx_pid=$!
e2e_pids+=("$vx_pid")
port=""
for ((i = 0; i < 600; i++)); do
  port=$(sed -n 's/.*VNC: 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$out" | head -n1)
  [ -n "$port" ] && break
  kill -0 "$vx_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || fail "no VNC address from ./vx run textloop --vnc: $(cat "$out")"
greeting=$(/usr/bin/python3 -c '
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10) as s:
    print(s.recv(12).decode("ascii", "replace").strip())' "$port") || fail "cannot connect to 127.0.0.1:$port"
[[ "$greeting" == "RFB 003."* ]] || fail "127.0.0.1:$port does not speak VNC: '$greeting'"
# Past the time a run without --vnc would end it: it keeps running.
shots=$root/build/run/textloop
for ((i = 0; i < 600; i++)); do
  [ -f "$shots/shot-012.png" ] && break
  kill -0 "$vx_pid" 2>/dev/null || break
  sleep 0.1
done
[ -f "$shots/shot-012.png" ] || fail "./vx run textloop --vnc took no 12th screenshot: $(cat "$out")"
kill -0 "$vx_pid" 2>/dev/null || fail "./vx run textloop --vnc ended by itself: $(cat "$out")"
# textloop's screen: white text on black, cut out of the virtual desktop.
size=$(identify -format '%wx%h' "$shots/screen.png") || fail "no screen.png"
[ "$size" = 640x480 ] || fail "textloop's screenshot is $size, not its 640x480 screen"
lit=$(convert "$shots/screen.png" -colorspace Gray -threshold 50% -format '%[fx:mean*w*h]' info:)
[ "${lit%.*}" -gt 100 ] || fail "textloop's screenshot shows no text ($lit bright pixels)"
kill -INT -- "-$vx_pid"
wait_exit "$vx_pid" 30
cat "$out"
[ "$exit_code" = 130 ] || fail "./vx run textloop --vnc ended with $exit_code after Ctrl-C, expected 130"
grep -qF "interrupted: textloop was ended" "$out" || fail "no word of the interruption"
grep -qF "its log: build/run/textloop/AppLog.txt" "$out" || fail "no log path after Ctrl-C"
expect_all_ended textloop

# ---- The suite's own display and wine server are untouched ------------------
if [ -n "$suite_server_before" ]; then
  [ "$(suite_server)" = "$suite_server_before" ] || fail "the wineserver of $WINEPREFIX was ended"
fi
if [ -n "$suite_display" ]; then
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the display $suite_display is gone"
fi
pass
