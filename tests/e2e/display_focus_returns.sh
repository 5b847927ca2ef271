#!/usr/bin/env bash
# Full screen inside a wine virtual desktop losing the focus and getting it
# back 20 times in a row, with a graph loaded from a file, a graph the
# program made from its own pixels (alpha varying per pixel) and drew into,
# and a line of text in an antialiased font on the screen. After every
# return the display is released and rebuilt, the drawn graph gets back the
# copy kept when the focus went and the loaded graph is reloaded from its
# file; frames go on. The screen after the last return must equal, pixel for
# pixel, the screen before the first loss, and the program must end with
# exit code 0 when its window is closed.
#
# Wine differs from Windows here: Windows loses the surfaces' contents with
# the focus, wine keeps them. The library releases and makes its surfaces
# anew when the focus returns, and wine's new surfaces start empty, so the
# pixels do show a missing refill; the log lines show that each refill ran.
set -u
bin=$1
work=$2
source "$(dirname "$0")/e2e_lib.sh"
rm -rf "$work" && mkdir -p "$work"
use_virtual_desktop display_probe.exe focus_helper.exe
returns=20

# ordered_runs DIR TEXT...: how many times the texts appear one after the
# other, in this order, in the lines of the log (one pass over it).
ordered_runs() {
  local dir=$1 IFS=$'\n'
  shift
  log_of "$dir" | awk -v texts="$*" 'BEGIN { n = split(texts, t, "\n"); k = 1 }
    index($0, t[k]) { if (++k > n) { k = 1; runs++ } }
    END { print runs + 0 }'
}

dir=$work/focus
mkdir -p "$dir" && cp "$bin/Player.png" "$dir/"
start focus display_probe.exe "$dir" focus
wait_log "$dir" "probe: presented frames 30" 60
desktop_crop "$work/before.png"

# How many graphs are kept depends on the renderer (texture graphs and glyph
# textures too on Direct3D); the drawn graph is put back before the screens.
kept="個の内容をシステムメモリに退避しました"
put_back="退避しておいたグラフィック 1 個の内容を戻しました"
# One helper takes the focus away and gives it back 20 times, each time
# waiting for the program to present a frame after the return.
(cd "$dir" && "$WINELOADER" "$bin/focus_helper.exe" cycles "$returns" 100)
case $? in
  0) ;;
  1) fail "focus_helper found no library window" ;;
  *) fail "a return was not handled in time: $(log_of "$dir" | tail -5)" ;;
esac
# Each time: kept when the focus went; released and rebuilt, the kept copy
# put back once the screens exist and the loaded graph reloaded from its
# file; then frames again.
runs=$(ordered_runs "$dir" "$kept" "メインサーフェスを破棄をします" \
  "ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました" \
  "DirectDraw メインサーフェスの作成は正常に終了しました" "$put_back" "ファイル:Player.png をロードします" \
  "probe: frame after a wait")
[ "$runs" = "$returns" ] || fail "$runs returns handled in order, not $returns"
# Nothing else: each of these happened once per return.
for text in "$kept" "$put_back" "ファイル:Player.png をロードします" "メインサーフェスを破棄をします"; do
  n=$(ordered_runs "$dir" "$text")
  [ "$n" = "$returns" ] || fail "'$text' $n times, not $returns"
done

desktop_crop "$work/after.png"
differing=$(compare -metric AE "$work/before.png" "$work/after.png" "$work/difference.png" 2>&1)
[ "$differing" = 0 ] || fail "$differing pixels differ between the screen before the first loss and after the last return"
# What is compared is there at all: the drawn graph and the text are lit
# (the rest of the screen is black).
for region in "96x64+80+60 drawn-graph 2000" "400x30+80+300 text 300"; do
  read -r geometry what least <<<"$region"
  lit=$(convert "$work/before.png" -crop "$geometry" +repage -colorspace Gray -threshold 5% -format '%[fx:int(mean*w*h)]' info:)
  [ "$lit" -ge "$least" ] || fail "the $what shows $lit lit pixels, expected at least $least"
done

"$WINELOADER" "$bin/focus_helper.exe" close || fail "focus_helper found no library window to close"
wait_exit "$pid_focus" 20
[ "$exit_code" = 0 ] || fail "display_probe ended with exit code $exit_code"
wait_log "$dir" "ＣＯＭを終了... 完了" 10
pass
