# Helpers for the end-to-end scripts: run library programs under wine, wait
# on their logs and windows, and finish with "e2e: PASS" or "e2e: FAIL".
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh" 2>/dev/null

e2e_pids=()

# The renderer the samples are run with: "3d" (as a player gets them) or
# "soft" (their copies built with SetUse3DFlag(0), NAME_soft.exe).
renderer=${VEXLO_E2E_RENDERER:-3d}

# sample NAME: the program file of the sample NAME for this renderer.
sample() {
  if [ "$renderer" = soft ]; then echo "$1_soft.exe"; else echo "$1.exe"; fi
}

# expect_renderer DIR: the log of DIR shows Direct3D started when the
# samples run as a player gets them, and no start of it for the copies
# built for the software renderer.
expect_renderer() {
  local started
  started=$(log_of "$1" | grep -cF "Direct3D 関連の初期化は正常に終了しました")
  if [ "$renderer" = soft ]; then
    [ "$started" = 0 ] || fail "the software-renderer copy started Direct3D ($1/AppLog.txt)"
  else
    [ "$started" = 1 ] || fail "Direct3D did not start ($1/AppLog.txt: $(log_of "$1" | grep -F Direct3D | tail -3))"
  fi
}

# Time limits and settling pauses are multiplied by VEXLO_E2E_TIME_SCALE
# (a whole number; the 32-bit programs run under qemu-i386, several times
# slower).
time_scale=${VEXLO_E2E_TIME_SCALE:-1}

# settle SECONDS: waits that long, scaled.
settle() {
  sleep "$(awk -v s="$1" -v k="$time_scale" 'BEGIN { print s * k }')"
}

e2e_cleanup() {
  for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap e2e_cleanup EXIT

fail() {
  echo "e2e: FAIL: $*"
  exit 1
}

pass() {
  echo "e2e: PASS"
  exit 0
}

# start NAME EXE DIR [ARGS...]: runs EXE (from the bin directory) with DIR as
# its working directory; its pid is in the variable pid_NAME. Its standard
# error goes to the file start_stderr names, if set.
start() {
  local name=$1 exe=$2 dir=$3
  shift 3
  mkdir -p "$dir"
  rm -f "$dir/AppLog.txt"
  (cd "$dir" && exec "$(wine_loader_for "$bin/$exe")" "$bin/$exe" "$@" >/dev/null 2>"${start_stderr:-$dir/wine-stderr.txt}") &
  local pid=$!
  e2e_pids+=("$pid")
  printf -v "pid_$name" '%s' "$pid"
  printf -v "dir_$pid" '%s' "$dir"
}

# The log of DIR in UTF-8, CR LF as LF.
log_of() {
  iconv -f CP932 -t UTF-8 "$1/AppLog.txt" 2>/dev/null | tr -d '\r'
}

# wait_log DIR TEXT [SECONDS]: waits until a line of the log contains TEXT.
wait_log() {
  local dir=$1 text=$2 limit=${3:-20} i
  for ((i = 0; i < limit * 10 * time_scale; i++)); do
    log_of "$dir" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "no '$text' in $dir/AppLog.txt after ${limit}s: $(log_of "$dir" | tail -5)"
}

# wait_exit PID SECONDS: waits for the process; its exit code in $exit_code.
wait_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10 * time_scale; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      exit_code=$?
      # A 32-bit program that qemu-i386 ends on a fault comes back through
      # wine64's launcher with exit code 0: the emulator's message tells.
      local dir_var=dir_$pid
      if [ -n "${!dir_var:-}" ] && grep -q 'qemu: uncaught target signal' "${!dir_var}/wine-stderr.txt" 2>/dev/null; then
        exit_code=139
      fi
      return 0
    fi
    sleep 0.1
  done
  fail "process $pid still running after ${limit}s"
}

# wait_window TITLE: the X window id of the first window named exactly TITLE.
wait_window() {
  local title=$1 i id
  for ((i = 0; i < 100 * time_scale; i++)); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# use_virtual_desktop EXE...: these programs run inside the wine virtual
# desktop "vexlo" (1024x768), where full-screen display modes can be set.
# Such a program's launcher may return at once: synchronise on its log.
use_virtual_desktop() {
  "$WINELOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v vexlo /d 1024x768 /f >/dev/null 2>&1
  local exe
  for exe in "$@"; do
    "$WINELOADER" reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\Explorer" /v Desktop /d vexlo /f >/dev/null 2>&1
  done
}

# line_number DIR TEXT [AFTER]: number of the first log line after line AFTER
# that contains TEXT; empty when there is none.
line_number() {
  log_of "$1" | awk -v after="${3:-0}" -v text="$2" 'NR > after && index($0, text) { print NR; exit }'
}

# wait_log_after DIR TEXT LINE [SECONDS]: waits until a line after line
# number LINE contains TEXT; non-zero when none came in time.
wait_log_after() {
  local dir=$1 text=$2 after=$3 limit=${4:-10} i
  for ((i = 0; i < limit * 10 * time_scale; i++)); do
    [ -n "$(line_number "$dir" "$text" "$after")" ] && return 0
    sleep 0.1
  done
  return 1
}

# expect_in_order DIR TEXT...: each text appears in a line after the one
# before; the number of the last line is left in $last_line.
expect_in_order() {
  local dir=$1
  shift
  expect_in_order_after "$dir" 0 "$@"
}

# expect_in_order_after DIR LINE TEXT...: as expect_in_order, from the lines
# after line number LINE.
expect_in_order_after() {
  local dir=$1 n text
  last_line=$2
  shift 2
  for text in "$@"; do
    n=$(line_number "$dir" "$text" "$last_line")
    [ -n "$n" ] || fail "no '$text' after line $last_line of $dir/AppLog.txt"
    last_line=$n
  done
}

# desktop_screen_origin NAME: "x y" of the 640x480 screen of the wine virtual
# desktop NAME on the X display (the desktop window takes the size of the
# display mode a full-screen program set).
desktop_screen_origin() {
  local desk geometry X Y WIDTH HEIGHT SCREEN WINDOW
  desk=$(xdotool search --onlyvisible --name "^$1 - Wine desktop\$" 2>/dev/null | head -n1)
  [ -n "$desk" ] || { echo "no wine virtual desktop $1" >&2; return 1; }
  geometry=$(xdotool getwindowgeometry --shell "$desk") || return 1
  eval "$geometry"
  [ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || { echo "the desktop is ${WIDTH}x$HEIGHT" >&2; return 1; }
  echo "$X $Y"
}

# desktop_crop FILE: the 640x480 screen of the wine virtual desktop "vexlo"
# cropped into FILE (the whole display goes to $work/root.png first).
desktop_crop() {
  local origin x y
  origin=$(desktop_screen_origin vexlo) || fail "no 640x480 wine virtual desktop"
  read -r x y <<<"$origin"
  import -window root "$work/root.png" 2>/dev/null || fail "no screenshot"
  convert "$work/root.png" -crop "640x480+$x+$y" +repage "$1" || fail "crop failed"
}

# use_desktop16 DIR: from here on, programs run on a 16-bit (5:6:5) desktop
# of their own: a second X server, and a copy of the wine prefix in
# DIR/prefix16 (a prefix's wine processes stay on the display they started
# on). end_desktop16 ends that prefix's wine server and removes the copy.
use_desktop16() {
  local n i
  for n in $(seq 70 99); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x16 -nolisten tcp >/dev/null 2>&1 &
  e2e_pids+=($!)
  for ((i = 0; i < 50; i++)); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  cp -a "$WINEPREFIX" "$1/prefix16" || fail "cannot copy the wine prefix"
  export WINEPREFIX=$1/prefix16 DISPLAY=:$n
  trap 'e2e_cleanup; end_desktop16' EXIT
  # wine's own processes start here, away from the test runner's pipes.
  "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1
}

end_desktop16() {
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$WINEPREFIX"
}

# client_area: the screen position of walkdemo's client area in client_x and
# client_y.
client_area() {
  read -r client_x client_y <<<"$("$WINELOADER" "$bin/client_origin.exe" 2>/dev/null | tr -d '\r')"
  [ -n "${client_y:-}" ] || fail "no client area of walkdemo"
}

# find_shirt: the centre of walkdemo's sprite's shirt in the client area
# (client_area), in shirt_x and shirt_y: the bounding box of the shirt's
# blue (walkdemo draws nothing else in that colour; the window's caption is
# cut away with the rest of the screen). Only differences between two
# readings are used, so the shirt's place in the sprite cancels out.
# Non-zero when there is no shirt (yet). shirt_centre fails the test then.
find_shirt() {
  local shot=$work/shot.png w h x y
  import -window root "$shot" 2>/dev/null || fail "no screenshot"
  shirt_geometry=$(convert "$shot" -crop "640x480+$client_x+$client_y" +repage -fuzz 12% -fill black \
    +opaque "rgb(40,120,220)" -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r w h x y <<<"${shirt_geometry//+/}"
  [ "${w:-0}" -gt 1 ] && [ "${w:-0}" -lt 100 ] || return 1
  shirt_x=$((x + w / 2))
  shirt_y=$((y + h / 2))
}

shirt_centre() {
  find_shirt || fail "shirt not found in the client area ($shirt_geometry)"
}
