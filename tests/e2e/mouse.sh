#!/usr/bin/env bash
# The mouse end to end: GetMousePosition reads the client-area position that
# xdotool moved the pointer to (in a window, and in full screen inside a
# wine virtual desktop, where client and screen coincide), the wheel's
# clicks (buttons 4 and 5) come back as turns, and hiding and showing the
# cursor reaches the system.
set -u
bin=$1
work=$2
source "$(dirname "$0")/e2e_lib.sh"
rm -rf "$work" && mkdir -p "$work"

# expect_mouse DIR X Y TURNS LABEL: mouse.txt of DIR comes to read "X Y TURNS".
expect_mouse() {
  local i got=""
  for ((i = 0; i < 50 * time_scale; i++)); do
    got=$(tr -d '\r' <"$1/mouse.txt" 2>/dev/null)
    [ "$got" = "$2 $3 $4" ] && return 0
    sleep 0.1
  done
  fail "$5: the program read '$got', expected '$2 $3 $4'"
}

# check_points DIR ORIGIN_X ORIGIN_Y LABEL: the pointer at client points.
check_points() {
  local dir=$1 ox=$2 oy=$3 point
  for point in "10 20" "320 240" "639 0" "0 479" "123 456"; do
    read -r px py <<<"$point"
    xdotool mousemove $((ox + px)) $((oy + py))
    expect_mouse "$dir" "$px" "$py" 0 "$4 ($point)"
  done
  xdotool mousemove $((ox + 200)) $((oy + 200))
  expect_mouse "$dir" 200 200 0 "$4 (back to 200 200)"
  xdotool click 4 click 4 click 4
  expect_mouse "$dir" 200 200 3 "$4: three wheel clicks up"
  xdotool click 5 click 5 click 5 click 5 click 5
  expect_mouse "$dir" 200 200 -2 "$4: then five down"
}

# escape: Esc held long enough for a frame's key check to see it.
escape() {
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
}

# ---- Window mode ----
# On the X display itself: the full-screen part below puts the program into
# a virtual desktop, and that setting stays in the prefix.
"$WINELOADER" reg delete 'HKCU\Software\Wine\AppDefaults\mouse_probe.exe\Explorer' /f >/dev/null 2>&1
start window mouse_probe.exe "$work/window"
id=$(wait_window Vexlo) || fail "mouse_probe shows no window"
wait_log "$work/window" "probe: running"
log_of "$work/window" | grep -qF "probe: cursor hidden 0 shown 1" ||
  fail "cursor: $(log_of "$work/window" | grep -F 'probe: cursor')"
xdotool windowfocus --sync "$id" 2>/dev/null
# The client area's origin; client_origin.exe is asked again while the
# window is still settling.
client_x="" client_y=""
for ((try = 0; try < 10; try++)); do
  read -r client_x client_y <<<"$("$WINELOADER" "$bin/client_origin.exe" 2>/dev/null | tr -d '\r')"
  [ -n "${client_y:-}" ] && break
  sleep 0.5
done
[ -n "${client_y:-}" ] || fail "no client area of mouse_probe"
check_points "$work/window" "$client_x" "$client_y" window
escape
wait_exit "$pid_window" 15
[ "$exit_code" -eq 0 ] || fail "mouse_probe exited with $exit_code in a window"

# ---- Full screen in a wine virtual desktop ----
use_virtual_desktop mouse_probe.exe
start full mouse_probe.exe "$work/full" full
wait_log "$work/full" "probe: running" 30
sleep 1
origin=$(desktop_screen_origin vexlo) || fail "no 640x480 virtual desktop"
read -r ox oy <<<"$origin"
id=$(wait_window Vexlo) || fail "no window of mouse_probe in full screen"
xdotool windowfocus --sync "$id" 2>/dev/null
check_points "$work/full" "$ox" "$oy" "full screen"
escape
wait_exit "$pid_full" 15
[ "$exit_code" -eq 0 ] || fail "mouse_probe exited with $exit_code in full screen"
pass
