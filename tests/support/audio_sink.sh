#!/usr/bin/env bash
# A recording audio sink for the sound tests: a PulseAudio server of our own
# on a private unix socket whose only sink is a null sink at 44100 Hz, 16-bit
# stereo, and a recorder of that sink's monitor. Under wine, winepulse mixes
# at the server's rate and format, so the raw recording holds the samples a
# program played, exactly (docs: ENGINEERING.md, "sound, music, movies").
#
#   audio_sink.sh start DIR [SECONDS]  start the server (socket DIR/native);
#                                      it ends by itself after SECONDS (600)
#   audio_sink.sh record DIR FILE [SECONDS]
#                                      record s16le stereo 44100 Hz raw frames
#                                      into FILE until stopped (or SECONDS),
#                                      with a stream of silence that keeps
#                                      the sink running
#   audio_sink.sh env DIR              the environment a client needs, as
#                                      shell assignments
#   audio_sink.sh stop DIR             stop the recorder, the silence and the
#                                      server, by their process ids, and wait
#                                      for each to end
#
# Everything lives in DIR: the socket, the server's private HOME and
# XDG_RUNTIME_DIR, its log (pulse.log), the process ids (*.pid). Nothing but
# the unix socket is listened on.
set -euo pipefail
# Our own tools' messages and pactl's answers, which we read, in English.
export LC_ALL=C LANG=C

usage() {
  sed -n '8,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# alive PID: the process exists and has not ended (an ended child of a shell
# that is gone stays a zombie until someone reaps it).
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# pid_of DIR NAME: the process id kept in DIR/NAME.pid, if that process is
# still the one we started: its command line names the program we ran, or
# this script (the subshell that has not yet replaced itself with it).
pid_of() {
  local file=$1/$2.pid pid program cmdline
  [ -f "$file" ] || return 1
  read -r pid program <"$file"
  [ -n "$pid" ] && alive "$pid" || return 1
  cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
  case "$cmdline" in
    *"$program"* | *audio_sink.sh*) echo "$pid" ;;
    *) return 1 ;;
  esac
}

# end DIR NAME: TERM to the process of DIR/NAME.pid, KILL after 5 s, and
# wait until it has ended.
end_process() {
  local pid i
  pid=$(pid_of "$1" "$2") || { rm -f "$1/$2.pid"; return 0; }
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    alive "$pid" || break
    sleep 0.1
  done
  if alive "$pid"; then
    echo "audio_sink: $2 ($pid) did not end on TERM: KILL" >&2
    kill -KILL "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do alive "$pid" || break; sleep 0.1; done
  fi
  rm -f "$1/$2.pid"
}

# The client side: our server, no cookie or configuration from the real
# HOME, and never a server started on the client's behalf.
client_env() {
  local dir=$1
  echo "PULSE_SERVER=unix:$dir/native"
  echo "PULSE_COOKIE=$dir/cookie"
  echo "PULSE_CLIENTCONFIG=$dir/client.conf"
}

cmd_start() {
  local dir=${1:?} seconds=${2:-600}
  mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
  chmod 700 "$dir/runtime"
  dir=$(cd "$dir" && pwd)
  if pid_of "$dir" server >/dev/null; then
    echo "audio_sink: a server already runs for $dir" >&2
    return 1
  fi
  # The socket's path must fit a sockaddr_un (108 bytes).
  [ ${#dir} -le 90 ] || { echo "audio_sink: $dir is too long for a unix socket" >&2; return 1; }
  printf 'autospawn = no\n' >"$dir/client.conf"
  rm -f "$dir/native" "$dir/pulse.log"
  # -n: no default script; the two modules below are all the server has.
  # The null sink is the only sink and so the default one; its own clock
  # paces the streams in real time. --exit-idle-time ends the server when no
  # client has been connected for that long; timeout bounds its life anyway.
  (
    export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home/.config \
      PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state \
      DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus
    # No X display: the server would otherwise start a D-Bus daemon for it.
    unset DISPLAY
    exec timeout -k 5 "$seconds" pulseaudio --daemonize=no --system=no -n --disable-shm=yes \
      --use-pid-file=no --realtime=no --high-priority=no --disallow-module-loading=yes \
      --exit-idle-time="$seconds" --log-target="file:$dir/pulse.log" --log-level=notice \
      --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
      --load="module-null-sink sink_name=vexlo format=s16le rate=44100 channels=2 sink_properties=device.description=vexlo" \
      </dev/null >/dev/null 2>>"$dir/pulse.log"
  ) &
  echo "$! timeout" >"$dir/server.pid"
  # Ready once a client sees our sink as the default one.
  local i info=""
  for ((i = 0; i < 100; i++)); do
    if [ -S "$dir/native" ]; then
      info=$(env $(client_env "$dir") pactl info 2>/dev/null) && break
    fi
    pid_of "$dir" server >/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^Default Sink: vexlo$' <<<"$info" ||
    ! grep -q '^Default Sample Specification: s16le 2ch 44100Hz$' <<<"$info"; then
    echo "audio_sink: the server did not come up as expected:" >&2
    echo "$info" >&2
    tail -5 "$dir/pulse.log" >&2 || true
    end_process "$dir" server
    return 1
  fi
}

cmd_record() {
  local dir=${1:?} file=${2:?} seconds=${3:-600}
  dir=$(cd "$dir" && pwd)
  pid_of "$dir" server >/dev/null || { echo "audio_sink: no server for $dir" >&2; return 1; }
  : >"$file"
  # The null sink's monitor gives frames only while some stream plays, and a
  # stream that starts on an idle sink loses its first few hundred
  # milliseconds in the recording. A stream of silence keeps the sink
  # running from here on: the recording is then continuous, and what a
  # program plays is mixed with zeros, which changes no sample.
  (
    export $(client_env "$dir")
    exec timeout -k 5 "$seconds" pacat --playback --format=s16le --rate=44100 --channels=2 --raw \
      --client-name=vexlo-keep-running </dev/zero >/dev/null 2>>"$dir/parec.log"
  ) &
  echo "$! timeout" >"$dir/silence.pid"
  # A short latency makes the file grow in small steps, so that a reader
  # waiting for it to settle sees what has played.
  (
    export $(client_env "$dir")
    exec timeout -k 5 "$seconds" parec -d vexlo.monitor --format=s16le --rate=44100 --channels=2 \
      --raw --latency-msec=20 </dev/null >"$file" 2>>"$dir/parec.log"
  ) &
  echo "$! timeout" >"$dir/recorder.pid"
  # Started once the recorder has written frames (the sink runs).
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$file" ] && return 0
    pid_of "$dir" recorder >/dev/null && pid_of "$dir" silence >/dev/null || break
    sleep 0.1
  done
  echo "audio_sink: the recorder did not start: $(tail -3 "$dir/parec.log" 2>/dev/null)" >&2
  end_process "$dir" recorder
  end_process "$dir" silence
  return 1
}

cmd_stop() {
  local dir=${1:?}
  [ -d "$dir" ] || return 0
  end_process "$dir" recorder
  end_process "$dir" silence
  end_process "$dir" server
}

case "${1:-}" in
  start) shift; cmd_start "$@" ;;
  record) shift; cmd_record "$@" ;;
  env) shift; client_env "$(cd "${1:?}" && pwd)" ;;
  stop) shift; cmd_stop "$@" ;;
  *) usage ;;
esac
