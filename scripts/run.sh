# ./vx run PROGRAM [--seconds N] [--keys KEY:SECONDS,...] [--vnc]
#
# Sourced by vx (cmd_run): uses its setup, build, start_xvfb, start_wine and
# log. Runs a sample under wine in build/run/PROGRAM/, next to its assets.
#
# With DISPLAY set the program shows on that display until the user ends it.
# Without it the program runs on a private Xvfb with a wine prefix of its
# own: a screenshot of its screen is written every second, the keys of
# --keys are held one after the other, and after --seconds (10 by default)
# the program is ended with its own end key. --vnc serves the private
# display on 127.0.0.1 and leaves the ending to the program or Ctrl-C.
# Either way the exit code, the log and the screenshots are reported, and
# Ctrl-C ends the program and every process the run started, by their ids.

# The samples, one line each: the program, the key that ends it (an X key
# name for xdotool) and the files it reads beside it ("-" for none).
run_samples="
walkdemo  Escape  Player.png
textonce  space   -
textloop  Escape  -
namedemo  Escape  -
"

run_usage() {
  echo "usage: ./vx run $(awk 'NF { printf "%s%s", sep, $1; sep = "|" }' <<<"$run_samples")" \
    "[--seconds N] [--keys KEY:SECONDS,...] [--vnc]" >&2
  exit 2
}

run_main() {
  run_program=${1:-}
  local entry
  entry=$(awk -v p="$run_program" '$1 == p' <<<"$run_samples")
  [ -n "$run_program" ] && [ -n "$entry" ] || run_usage
  shift
  read -r _ run_end_key run_assets <<<"$entry"
  run_seconds=10 run_keys="" run_vnc=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --seconds)
        [[ "${2:-}" =~ ^[1-9][0-9]{0,4}$ ]] || { echo "--seconds takes a whole number of seconds" >&2; run_usage; }
        run_seconds=$2; shift 2 ;;
      --keys)
        # KEY:SECONDS pairs, each held in turn: Right:2,Up:0.5
        [[ "${2:-}" =~ ^[A-Za-z0-9_]+:[0-9]+(\.[0-9]+)?(,[A-Za-z0-9_]+:[0-9]+(\.[0-9]+)?)*$ ]] ||
          { echo "--keys takes KEY:SECONDS pairs separated by commas, e.g. Right:2,Up:1" >&2; run_usage; }
        run_keys=$2; shift 2 ;;
      --vnc) run_vnc=1; shift ;;
      *) run_usage ;;
    esac
  done
  run_work=build/run/$run_program
  if [ -n "${DISPLAY:-}" ] && [ $run_vnc = 0 ]; then
    [ -z "$run_keys" ] && [ "$run_seconds" = 10 ] ||
      log "--seconds and --keys apply on the private display only (without DISPLAY); here you end $run_program"
    run_on_display
  else
    log "$run_program runs on a private virtual display ($([ -n "${DISPLAY:-}" ] && echo --vnc ||
      echo no DISPLAY set)): a screenshot every second in $run_work/"
    run_headless
  fi
}

# As a user with a display runs it: the program on that display, in the
# checkout's wine prefix, until it ends.
run_on_display() {
  run_build
  trap stop_all EXIT
  start_wine
  run_prepare_work
  run_start_program
  trap 'run_interrupted=1; run_stop_program' INT TERM
  run_wait_program
  run_report
  run_exit_code
}

# The exit code of ./vx run: the program's, or 130 after Ctrl-C.
run_exit_code() {
  if [ $run_interrupted = 1 ]; then return 130; fi
  return "$run_rc"
}

# Installs what is missing and builds the program (win64).
run_build() {
  setup
  build win64
  [ -f "build/win64/bin/$run_program.exe" ] || { log "build/win64/bin/$run_program.exe was not built"; exit 1; }
}

# Copies the program and its assets into the work directory.
run_prepare_work() {
  mkdir -p "$run_work"
  rm -f "$run_work"/shot-*.png "$run_work/screen.png" "$run_work/AppLog.txt"
  local asset
  cp "build/win64/bin/$run_program.exe" "$run_work/"
  if [ "$run_assets" != - ]; then
    for asset in ${run_assets//,/ }; do cp "build/win64/bin/$asset" "$run_work/"; done
  fi
}

run_prog_pid="" run_interrupted=0 run_rc=""
run_start_program() {
  [ $run_interrupted = 0 ] || exit 130
  (cd "$run_work" && exec "$WINELOADER" "$run_program.exe" >/dev/null 2>wine-stderr.txt) &
  run_prog_pid=$!
}

run_stop_program() {
  [ -z "$run_prog_pid" ] || kill "$run_prog_pid" 2>/dev/null || true
}

# Waits for the program; its exit code goes to run_rc. Ctrl-C breaks off the
# wait after its trap asked the program to end: it gets 10 s to do so.
run_wait_program() {
  local code=0 i
  wait "$run_prog_pid" 2>/dev/null || code=$?
  if run_alive "$run_prog_pid"; then
    for ((i = 0; i < 100; i++)); do
      run_alive "$run_prog_pid" || break
      run_nap 0.1
    done
    if run_alive "$run_prog_pid"; then kill -9 "$run_prog_pid" 2>/dev/null || true; fi
    code=0
    wait "$run_prog_pid" 2>/dev/null || code=$?
  fi
  run_rc=$code
}

run_report() {
  if [ $run_interrupted = 1 ]; then
    log "interrupted: $run_program was ended (exit code $run_rc)"
  else
    log "$run_program exited with code $run_rc"
  fi
  log "its log: $run_work/AppLog.txt"
  if [ -n "${run_shots:-}" ]; then
    if [ "$run_shots" -gt 0 ]; then
      log "screenshots: $run_work/shot-001.png to $(basename "$(run_shot_name "$run_shots")"), the last also as $run_work/screen.png"
    else
      log "no screenshot was taken: $run_program showed no screen"
    fi
  fi
}

run_shot_name() { printf '%s/shot-%03d.png' "$run_work" "$1"; }

# ---- Without a display ------------------------------------------------------
#
# The run has its own X server and its own wine prefix, build/run/wineprefix:
# a prefix's wine processes share one wineserver, one desktop and the display
# they were started on, and a second library program in the same server is
# refused by the double-start check. With a prefix of its own the run can
# take place while ./vx test (or another display's programs) uses the
# checkout's prefix, and ending the run ends only the run's wine processes.
# The prefix is made afresh at every run from the checkout's prefix, when
# there is one: its large, never-written system directories as hard links,
# the rest (registry, settings, user files) as real copies; else start_wine
# creates it.

run_prefix="$root/build/run/wineprefix"
run_vnc_pid="" run_keys_pid="" run_shots=""
run_pids_file=""

run_headless() {
  run_build
  mkdir -p build/run
  # One headless run at a time in a checkout: they would share the prefix.
  exec 9>build/run/.lock
  flock -n 9 || { log "another ./vx run without a display is running in this checkout"; exit 1; }
  run_pids_file=$run_work/pids.txt
  mkdir -p "$run_work"
  : >"$run_pids_file"
  trap run_cleanup EXIT
  trap 'run_interrupted=1; run_stop_program' INT TERM
  start_xvfb 24
  run_note_pid "$xvfb_pid" Xvfb
  run_make_prefix
  log "private display $DISPLAY (Xvfb, process $xvfb_pid), wine prefix $run_prefix"
  start_wine
  run_note_prefix_pids
  run_prepare_work
  run_start_program
  run_note_pid "$run_prog_pid" "$run_program"
  if [ $run_vnc = 1 ]; then
    run_start_vnc
  fi
  run_drive
  run_wait_program
  run_note_prefix_pids
  run_report
  run_exit_code
}

run_make_prefix() {
  export WINEPREFIX=$run_prefix
  local source=$root/build/wineprefix
  [ -f "$source/system.reg" ] || return 0
  rm -rf "$run_prefix"
  mkdir -p "$run_prefix"
  local entry
  for entry in "$source"/* "$source"/.[!.]*; do
    # The name of the checkout's server directory is not carried over.
    case "${entry##*/}" in wineserver | drive_c) continue ;; esac
    cp -a "$entry" "$run_prefix/"
  done
  mkdir -p "$run_prefix/drive_c"
  tar -C "$source/drive_c" --exclude=./windows/system32 --exclude=./windows/syswow64 \
    --exclude=./windows/winsxs -cf - . | tar -C "$run_prefix/drive_c" -xf -
  local dir
  for dir in system32 syswow64 winsxs; do
    [ ! -d "$source/drive_c/windows/$dir" ] || cp -al "$source/drive_c/windows/$dir" "$run_prefix/drive_c/windows/"
  done
}

# run_note_pid PID NAME: a process this run started, ended by cleanup, as
# "PID START NAME" in pids.txt (START: its start time in clock ticks since
# boot, which tells it from a later process that gets the same id).
run_note_pid() {
  local start
  start=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20) || return 0
  [ -z "$start" ] || echo "$1 $start $2" >>"$run_pids_file"
}

# The wine processes of the run's prefix (wineserver, services, explorer,
# the program): every one carries the prefix in its environment.
run_prefix_pids() {
  grep -lzxF "WINEPREFIX=$run_prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
  return 0
}

run_note_prefix_pids() {
  local pid
  for pid in $(run_prefix_pids); do
    grep -q "^$pid " "$run_pids_file" || run_note_pid "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo wine)"
  done
}

run_start_vnc() {
  local out=$run_work/x11vnc.txt port="" i
  x11vnc -display "$DISPLAY" -localhost -noipv6 -autoport 5900 -forever -shared -nopw -noxdamage \
    >"$out" 2>&1 </dev/null &
  run_vnc_pid=$!
  run_note_pid "$run_vnc_pid" x11vnc
  for ((i = 0; i < 100; i++)); do
    port=$(sed -n 's/^PORT=\([0-9]*\)$/\1/p' "$out" | head -n1)
    [ -z "$port" ] || break
    kill -0 "$run_vnc_pid" 2>/dev/null || break
    run_nap 0.1
  done
  if [ -n "$port" ]; then
    log "VNC: 127.0.0.1:$port (display $DISPLAY); $run_program runs until it ends or Ctrl-C"
  else
    log "the VNC server did not start ($out): $(tail -n 3 "$out" | tr '\n' ' ')"
  fi
}

# The program's screen: "WINDOW X Y WIDTH HEIGHT" of the wine virtual
# desktop a full-screen program runs in, else of the program's client area:
# wine draws a window's frame inside its X window, and the client area is
# that window's child.
run_screen() {
  local desk id client
  desk=$(xdotool search --onlyvisible --name '^vexlo - Wine desktop$' 2>/dev/null | head -n1) || true
  if [ -n "$desk" ]; then
    run_geometry "$desk"
    return
  fi
  id=$(xdotool search --onlyvisible --pid "$run_prog_pid" 2>/dev/null | head -n1) || true
  [ -n "$id" ] || return 1
  client=$(xwininfo -children -id "$id" 2>/dev/null | awk '/^ +0x[0-9a-f]+ / { print $1; exit }')
  run_geometry "${client:-$id}"
}

# run_geometry WINDOW: "WINDOW X Y WIDTH HEIGHT" on the root window.
run_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk -v id="$1" '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ +Width:/ { w = $NF } /^ +Height:/ { h = $NF }
    END { if (h == "") exit 1; print id, x, y, w, h }'
}

# Whether the program's log (Shift-JIS) says that its display has started.
run_display_started() {
  iconv -f CP932 -t UTF-8 "$run_work/AppLog.txt" 2>/dev/null |
    grep -qF "DirectDraw 関連の初期化は正常に終了しました"
}

# run_shoot: the next screenshot of the program's screen, copied to
# screen.png.
run_shoot() {
  local geometry x y w h file
  geometry=$(run_screen) || return 0
  read -r _ x y w h <<<"$geometry"
  file=$(run_shot_name $((run_shots + 1)))
  import -window root -crop "${w}x$h+$x+$y" +repage "$file" 2>/dev/null || return 0
  run_shots=$((run_shots + 1))
  cp "$file" "$run_work/screen.png"
}

# run_key_focus: gives the keyboard focus to the program's window.
run_key_focus() {
  local id
  id=$(xdotool search --onlyvisible --pid "$run_prog_pid" 2>/dev/null | head -n1) || true
  [ -n "$id" ] || id=$(run_screen | cut -d' ' -f1)
  [ -z "$id" ] || xdotool windowfocus --sync "$id" 2>/dev/null || true
}

# run_nap SECONDS: a pause that Ctrl-C may cut short (the trap decides what
# follows; under set -e the broken sleep alone would end the run).
run_nap() {
  sleep "$1" || true
}

# run_hold KEY SECONDS
run_hold() {
  # xdotool skips an unknown key name with a word on standard error only.
  local said
  said=$(xdotool keydown "$1" 2>&1) || true
  if [ -n "$said" ]; then
    log "cannot press the key $1: $said"
    return 0
  fi
  run_nap "$2"
  xdotool keyup "$1" 2>/dev/null || true
}

# Screenshots every second from the first sight of the program's screen;
# the keys; the end key when the time is up (not with --vnc).
run_drive() {
  run_shots=0
  local started="" now i
  # The program is on screen once the library has started its display (its
  # window shows seconds before that); within a minute on a busy machine.
  for ((i = 0; i < 600; i++)); do
    [ $run_interrupted = 0 ] && kill -0 "$run_prog_pid" 2>/dev/null || return 0
    run_display_started && run_screen >/dev/null && break
    run_nap 0.1
  done
  if ! run_screen >/dev/null; then
    log "$run_program shows no screen after a minute"
    return 0
  fi
  started=$SECONDS
  log "$run_program is on screen; $(
    [ $run_vnc = 1 ] && echo "screenshots every second" ||
      echo "ending it with $run_end_key after $run_seconds s")"
  run_key_focus
  if [ -n "$run_keys" ]; then
    (
      IFS=, read -ra holds <<<"$run_keys"
      for hold in "${holds[@]}"; do run_hold "${hold%%:*}" "${hold#*:}"; done
    ) &
    run_keys_pid=$!
    run_note_pid "$run_keys_pid" keys
  fi
  local next=$started
  while [ $run_interrupted = 0 ] && kill -0 "$run_prog_pid" 2>/dev/null; do
    run_shoot
    now=$SECONDS
    if [ $run_vnc = 0 ] && [ $((now - started)) -ge "$run_seconds" ] &&
      { [ -z "$run_keys_pid" ] || ! kill -0 "$run_keys_pid" 2>/dev/null; }; then
      run_end
      return 0
    fi
    next=$((next + 1))
    while [ $SECONDS -lt $next ] && [ $run_interrupted = 0 ] && kill -0 "$run_prog_pid" 2>/dev/null; do
      run_nap 0.1
    done
  done
}

# Ends the program with its end key, held long enough for a slow frame loop
# to see it and pressed again while the program runs; a program that is
# still running 30 s later is stopped.
run_end() {
  log "time is up: pressing $run_end_key"
  run_key_focus
  local i
  for ((i = 0; i < 30; i++)); do
    run_hold "$run_end_key" 0.5
    local j
    for ((j = 0; j < 5; j++)); do
      kill -0 "$run_prog_pid" 2>/dev/null || return 0
      run_nap 0.1
    done
  done
  log "$run_program did not end on $run_end_key within 30 s: stopping it"
  run_stop_program
}

# Ends what the run started: the key sender, the VNC server, the wine
# processes of the run's prefix (through its wineserver, then each left over
# by id), the X server.
run_cleanup() {
  set +e
  trap '' INT TERM
  if [ -n "$run_keys_pid" ]; then
    # The key sender and the pause or xdotool it is in.
    local child
    for child in $(ps -o pid= --ppid "$run_keys_pid" 2>/dev/null); do run_end_pid "$child"; done
    run_end_pid "$run_keys_pid"
  fi
  [ -z "$run_vnc_pid" ] || run_end_pid "$run_vnc_pid"
  [ -z "$run_prog_pid" ] || run_end_pid "$run_prog_pid"
  if [ -n "$run_pids_file" ] && [ -f "$run_pids_file" ]; then
    run_note_prefix_pids
    WINEPREFIX=$run_prefix "$WINESERVER" -k >/dev/null 2>&1
    local i pid left
    for ((i = 0; i < 50; i++)); do
      left=$(run_prefix_pids)
      [ -n "$left" ] || break
      run_nap 0.1
    done
    for pid in $left; do kill -9 "$pid" 2>/dev/null; done
  fi
  [ -z "$xvfb_pid" ] || run_end_pid "$xvfb_pid"
  # Reaped, so that none is left as a zombie of ours.
  wait 2>/dev/null
  if [ $run_interrupted = 1 ] && [ -z "$run_rc" ]; then
    log "interrupted before $run_program ran"
  fi
}

# run_end_pid PID: ends the process, by force when it is still there after
# 5 s.
run_end_pid() {
  kill "$1" 2>/dev/null || return 0
  local i
  for ((i = 0; i < 50; i++)); do
    run_alive "$1" || return 0
    run_nap 0.1
  done
  kill -9 "$1" 2>/dev/null
}

# run_alive PID: the process runs (a zombie waiting to be reaped does not).
run_alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ]
}
