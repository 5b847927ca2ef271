# Sourced by the wine benchmarks after scripts/wine-env.sh:
# bench_desktop PROGRAM.exe readies a display (DISPLAY, else a private
# 24-bit Xvfb whose process id is left in $xvfb_pid for the caller to stop),
# the wine prefix, and the wine virtual desktop "vexlo" for the program, in
# which full-screen modes can be set and its window is the active one.
xvfb_pid=""
bench_desktop() {
  if [ -z "${DISPLAY:-}" ]; then
    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    export DISPLAY=":$n"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINELOADER" wineboot -u >/dev/null 2>&1 || true
    "$WINESERVER" -w || true
  fi
  "$WINELOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v vexlo /d 1024x768 /f >/dev/null 2>&1
  "$WINELOADER" reg add "HKCU\\Software\\Wine\\AppDefaults\\$1\\Explorer" /v Desktop /d vexlo /f >/dev/null 2>&1
}
