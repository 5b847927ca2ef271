#!/usr/bin/env bash
# with_audio_sink.sh COMMAND [ARGS...]: runs COMMAND (for the sound tests, a
# test program through scripts/wine-run) with a recording audio sink of its
# own (audio_sink.sh): a fresh directory holds the sink's server, its
# recorder and the recording. COMMAND gets
#   PULSE_SERVER (and the rest of audio_sink.sh env)  the sink's socket
#   VEXLO_RECORDING   the raw recording (s16le, stereo, 44100 Hz) as wine
#                     sees it (Z:\...), growing while the sound plays
# Everything is stopped afterwards, whatever happened; COMMAND's exit status
# is passed through. The directory is removed when COMMAND succeeded and
# kept (its path printed) when it failed. VEXLO_SINK_SECONDS bounds the life
# of the server and the recorder (default 600).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sink=$here/audio_sink.sh
seconds=${VEXLO_SINK_SECONDS:-600}

[ $# -gt 0 ] || { echo "usage: with_audio_sink.sh COMMAND [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/vexlo-sink.XXXXXX") || exit 1
finish() {
  bash "$sink" stop "$dir"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if ! bash "$sink" start "$dir" "$seconds" || ! bash "$sink" record "$dir" "$dir/recording.raw" "$seconds"; then
  echo "with_audio_sink: no recording sink (kept $dir)"
  exit 1
fi

# The unix path as wine's drive Z: shows it.
export VEXLO_RECORDING="Z:${dir//\//\\}\\recording.raw"
# shellcheck disable=SC2046
export $(bash "$sink" env "$dir")
# A stream whose client is late (other work on the machine) underruns: the
# server plays silence and wine then skips the frames that should have
# played meanwhile. A longer buffer on the server makes that rare.
export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC:-200}

"$@"
rc=$?
if [ $rc -eq 0 ]; then
  finish
  trap - EXIT
  rm -rf "$dir"
else
  echo "with_audio_sink: exit code $rc; the recording and the sink's logs are in $dir"
fi
exit $rc
