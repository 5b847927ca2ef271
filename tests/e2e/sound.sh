#!/usr/bin/env bash
# Sound end to end: sound_probe plays a looping sound and looping music
# (Ogg through the system's media player) into a recording audio sink that
# this script starts (tests/support/audio_sink.sh) and stops by process id;
# Esc ends it with exit code 0 (the sound and the music started), its log
# reports the sound hardware, and the recording holds the sound and music.
set -u
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
sink_script=$here/../support/audio_sink.sh
fixtures=$bin/../sound_fixtures
rm -rf "$work" && mkdir -p "$work/probe"

# A short private directory: the sink's socket path must fit a unix address.
sink=$(mktemp -d "${TMPDIR:-/tmp}/vexlo-e2e-sink.XXXXXX") || fail "no directory for the sink"
# The sink's logs are kept beside the recording in the working directory.
end_sink() {
  bash "$sink_script" stop "$sink"
  cp "$sink"/*.log "$work/" 2>/dev/null
  rm -rf "$sink"
}
trap 'e2e_cleanup; end_sink' EXIT
bash "$sink_script" start "$sink" 120 || fail "the audio sink did not start"
bash "$sink_script" record "$sink" "$work/recording.raw" 120 || fail "the recorder did not start"
# shellcheck disable=SC2046
export $(bash "$sink_script" env "$sink")

cp "$fixtures/pcm16_stereo.wav" "$work/probe/loop.wav" || fail "no sound fixtures in $fixtures"
cp "$fixtures/ogg_short.ogg" "$work/probe/music.ogg"
start probe sound_probe.exe "$work/probe" loop.wav music.ogg
id=$(wait_window sound_probe) || fail "sound_probe shows no window"
wait_log "$work/probe" "DirectSound の初期化は正常に終了しました"
xdotool windowfocus --sync "$id" 2>/dev/null
settle 4
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
wait_exit "$pid_probe" 20
[ "$exit_code" = 0 ] || fail "sound_probe ended with exit code $exit_code (3: the sound or the music did not start; log: $(log_of "$work/probe" | tail -5))"

log_of "$work/probe" | grep -qF "DirectSound の初期化は正常に終了しました" || fail "no DirectSound start in the log"
log_of "$work/probe" | grep -qF "利用可能サンプリング精度" || fail "no report of the sampling precisions in the log"

end_sink
# The recording holds the looping sound, and the music mixed with it: the
# sound alone comes out frame for frame as in its file, so frames that are
# none of its frames are the music's share. At least a second of each.
read -r loud foreign total < <(python3 - "$work/recording.raw" "$work/probe/loop.wav" <<'PY'
import array, sys, wave
recorded = array.array("h")
with open(sys.argv[1], "rb") as f:
    recorded.frombytes(f.read())
with wave.open(sys.argv[2]) as w:
    sound = array.array("h", w.readframes(w.getnframes()))
sound_frames = set(zip(sound[0::2], sound[1::2]))
frames = list(zip(recorded[0::2], recorded[1::2]))
loud = [f for f in frames if max(abs(f[0]), abs(f[1])) > 1000]
print(len(loud), sum(1 for f in loud if f not in sound_frames), len(frames))
PY
)
echo "recording: $total frames, $loud loud, $foreign of them not the sound's (the music)"
[ "${loud:-0}" -ge 44100 ] || fail "the recording holds ${loud:-no} loud frames of ${total:-none}"
[ "${foreign:-0}" -ge 44100 ] || fail "no music in the recording: ${foreign:-no} of its $loud loud frames are not the sound's"
pass
