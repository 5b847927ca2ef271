#!/usr/bin/env bash
# The whole-screen movie playback end to end: a program plays the 2-second
# test movie (30 frames at 15 a second, made by tests/movie/make_movies.py)
# over its 640 x 480 window. Left alone it plays to the end and returns 0
# after about 2 s, the movie stretched over the window (its red and green
# lower half seen in a screenshot); a key pressed half-way through ends it
# early with 1. A file that is no movie returns -1 at once.
set -u
bin=$1
work=$2
movies=$3
source "$(dirname "$0")/e2e_lib.sh"
rm -rf "$work" && mkdir -p "$work"
# A Unix path as wine's drive Z: sees it.
dos_path() { local p=$1; echo "Z:${p//\//\\}"; }
movie=$(dos_path "$movies/count_320x240_mjpeg.avi")

# result DIR: "RESULT MS" from the program's last log line.
result_of() {
  log_of "$1" | sed -n 's/.*movie: result \(-\?[0-9]*\) after \([0-9]*\) ms.*/\1 \2/p' | tail -n1
}

# ---- to the end -------------------------------------------------------------
start whole movie_player.exe "$work/whole" "$movie"
id=$(wait_window Vexlo) || fail "the player shows no window"
wait_log "$work/whole" "movie: started" 30
sleep 1
client_area
import -window root "$work/whole.png"
wait_exit "$pid_whole" 30
[ "$exit_code" = 0 ] || fail "the player ended with exit code $exit_code"
read -r result ms <<<"$(result_of "$work/whole")"
[ "$result" = 0 ] || fail "played to its end: result $result, not 0 ($(log_of "$work/whole" | tail -3))"
[ "$ms" -ge 1800 ] && [ "$ms" -le 6000 ] || fail "played to its end in $ms ms, not about 2000"
# Stretched over the 640 x 480 client area: red on the lower left quarter,
# green on the lower right one.
# MJPEG is lossy: each channel within 60 of the drawn value.
colour_at() { convert "$work/whole.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null; }
near() { # R G B R0 G0 B0
  local d
  for d in $(($1 - $4)) $(($2 - $5)) $(($3 - $6)); do [ "${d#-}" -le 60 ] || return 1; done
}
read -r r g b <<<"$(colour_at $((client_x + 160)) $((client_y + 360)))"
near "${r:-0}" "${g:-0}" "${b:-0}" 255 0 0 || fail "lower left of the screen is $r $g $b, not the movie's red"
read -r r g b <<<"$(colour_at $((client_x + 480)) $((client_y + 360)))"
near "${r:-0}" "${g:-0}" "${b:-0}" 0 255 0 || fail "lower right of the screen is $r $g $b, not the movie's green"

# ---- ended by a key -----------------------------------------------------------
start keyed movie_player.exe "$work/keyed" "$movie"
id=$(wait_window Vexlo) || fail "the player shows no window"
wait_log "$work/keyed" "movie: started" 30
xdotool windowfocus --sync "$id" 2>/dev/null
sleep 0.7
xdotool keydown space
sleep 0.2
xdotool keyup space
wait_exit "$pid_keyed" 30
[ "$exit_code" = 0 ] || fail "the player ended with exit code $exit_code"
read -r result ms <<<"$(result_of "$work/keyed")"
[ "$result" = 1 ] || fail "ended by a key: result $result, not 1 ($(log_of "$work/keyed" | tail -3))"
[ "$ms" -lt 1800 ] || fail "ended by a key after $ms ms, not before the movie's end"

# ---- no movie -------------------------------------------------------------------
printf 'neither an image nor a movie\n' >"$work/bad.avi"
start bad movie_player.exe "$work/bad" "$(dos_path "$work/bad.avi")"
wait_exit "$pid_bad" 60
read -r result ms <<<"$(result_of "$work/bad")"
[ "$result" = -1 ] || fail "a file that is no movie: result $result, not -1"
log_of "$work/bad" | grep -qF "右記のグラフィックファイルのロードに失敗しました" || fail "no load failure line for the bad file"
pass
