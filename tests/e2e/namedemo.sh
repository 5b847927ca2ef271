#!/usr/bin/env bash
# namedemo as a player uses it, with real key events on the test display:
#  - an ASCII name typed with a back space and a Left move in it, then
#    Enter: exactly the edited name in its log, exit code 0;
#  - a name longer than 16 bytes: each character typed into the full field
#    drops the field's last one, so the first 15 and the last typed remain;
#  - Esc: exit code 1 and no name in the log;
#  - hiragana typed through the X keyboard (on the shifted level of four
#    letter keys) reach the window in the Japanese locale as pairs of
#    WM_CHAR bytes: their Shift-JIS bytes are logged, and a back space
#    removes a whole character;
#  - a screenshot of the field with text (and the cursor, which blinks): lit
#    pixels only inside the field's rectangle. It is kept as namedemo.png in
#    the work directory.
# As a player gets it, namedemo draws the field, its text and its cursor
# through Direct3D; with VEXLO_E2E_RENDERER=soft the same runs use
# namedemo_soft.exe, which draws them through the software renderer.
# Usage: namedemo.sh BIN WORK
set -u
bin=$1
work=$2
source "$(dirname "$0")/e2e_lib.sh"
rm -rf "$work" && mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)

# start_namedemo CASE: starts namedemo in $work/CASE and focuses its window.
start_namedemo() {
  dir=$work/$1
  start demo "$(sample namedemo)" "$dir"
  wait_log "$dir" "DirectDraw 関連の初期化は正常に終了しました" 30
  expect_renderer "$dir"
  id=$(wait_window Vexlo) || fail "namedemo shows no window ($1)"
  xdotool windowfocus --sync "$id" 2>/dev/null
  settle 0.5
}

# keys ARGS...: each argument is a key name (xdotool key) or, after "type:",
# text typed character by character.
keys() {
  local k
  for k in "$@"; do
    if [[ "$k" == type:* ]]; then
      xdotool type --delay 60 "${k#type:}"
    else
      xdotool key --delay 60 "$k"
    fi
    settle 0.1
  done
}

# expect_name CASE NAME: namedemo ended with 0 and logged exactly NAME.
expect_name() {
  wait_exit "$pid_demo" 20
  [ "$exit_code" -eq 0 ] || fail "$1: namedemo exited with $exit_code"
  local lines
  lines=$(log_of "$dir" | sed -n 's/^[0-9]*:\t*名前: //p')
  [ "$lines" = "$2" ] || fail "$1: logged name '$lines', expected '$2'"
}

# ---- ASCII with a back space and a Left move ----------------------------------
start_namedemo ascii
keys type:Hnaz BackSpace Left Left type:a Return
expect_name ascii "Hana"

# ---- A name over 16 bytes ---------------------------------------------------------
start_namedemo long
keys type:abcdefghijklmnopqrst Return
expect_name long "abcdefghijklmnot"

# ---- Esc ---------------------------------------------------------------------------
start_namedemo escape
keys type:abc Escape
wait_exit "$pid_demo" 20
[ "$exit_code" -eq 1 ] || fail "Esc: namedemo exited with $exit_code"
log_of "$dir" | grep -q '名前: ' && fail "Esc: a name was logged"

# ---- Hiragana as double-byte WM_CHAR pairs ---------------------------------------
# The test display's keyboard gets hiragana on the shifted level of four
# letter keys (Shift+Y や, Shift+M ま, Shift+D だ, Shift+A あ). wine looks a
# typed key up in the X keyboard map again when it translates it, so the
# keys must stay mapped: a map that xdotool changes for each character
# does not survive that. An X server resets its keyboard map when its last
# client leaves: a client (xprop) stays connected while the map is in use.
use_kana_keys() {
  xprop -root -spy >/dev/null 2>&1 &
  kana_holder=$!
  e2e_pids+=("$kana_holder")
  xkbcomp "$DISPLAY" "$work/keymap.xkb" 2>/dev/null || fail "cannot read the keyboard map"
  /usr/bin/python3 - "$work/keymap.xkb" "$work/kana.xkb" <<'PY' || fail "cannot make the kana keyboard map"
import re, sys
text = open(sys.argv[1]).read()
for key, lower, kana in (("AD06", "y", "U3084"), ("AB07", "m", "U307E"), ("AC03", "d", "U3060"), ("AC01", "a", "U3042")):
    pattern = r"(key <%s> \{[^}]*?symbols\[Group1\]= \[\s*%s,\s*)[A-Z](\s*\])" % (key, lower)
    text, n = re.subn(pattern, r"\g<1>%s\2" % kana, text)
    if n != 1:
        sys.exit("no key " + key)
open(sys.argv[2], "w").write(text)
PY
  xkbcomp "$work/kana.xkb" "$DISPLAY" 2>/dev/null || fail "cannot load the kana keyboard map"
}
end_kana_keys() {
  xkbcomp "$work/keymap.xkb" "$DISPLAY" 2>/dev/null
  kill "$kana_holder" 2>/dev/null
}

use_kana_keys
start_namedemo kana
keys shift+y shift+m shift+d BackSpace shift+a Return
expect_name kana "やまあ"
end_kana_keys
/usr/bin/python3 - "$dir/AppLog.txt" <<'PY' || fail "kana: the name's Shift-JIS bytes are not in the log"
import sys
log = open(sys.argv[1], "rb").read()
want = "名前: やまあ\r\n".encode("cp932")
sys.exit(0 if want in log and want == b"\x96\xbc\x91\x4f: \x82\xe2\x82\xdc\x82\xa0\r\n" else 1)
PY

# ---- The field on the screen ------------------------------------------------------
start_namedemo shot
keys type:Vexlo
origin=$("$WINELOADER" "$bin/client_origin.exe" 2>/dev/null | tr -d '\r') || fail "no client area"
cursor_seen=
for try in 1 2 3 4 5 6; do
  keys Right # no move at the end, but a key: the cursor shows again
  import -window root "$dir/shot.png" 2>/dev/null || fail "no screenshot"
  result=$(/usr/bin/python3 "$here/field_shot.py" "$dir/shot.png" $origin "$work/namedemo.png") ||
    fail "namedemo's field: $result"
  if [[ "$result" == *cursor* ]]; then cursor_seen=1; break; fi
done
[ -n "$cursor_seen" ] || fail "namedemo's cursor never showed in $try screenshots"
keys Escape
wait_exit "$pid_demo" 20
[ "$exit_code" -eq 1 ] || fail "namedemo exited with $exit_code after Esc"
pass
