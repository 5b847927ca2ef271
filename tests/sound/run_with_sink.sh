#!/usr/bin/env bash
# Runs a command with an audio device: a private PulseAudio server on a unix
# socket of its own whose only sink is a null sink (44100 Hz, 16-bit
# stereo). DirectSound under wine fails without a sound server, and the
# library then runs without sound. The server is stopped by its process id
# when the command ends (and ends by itself after 10 minutes in any case);
# the command's exit code is returned.
set -u
dir=$(mktemp -d /tmp/vexlo-sink.XXXXXX)
mkdir -p "$dir/runtime" "$dir/home" "$dir/state"
chmod 700 "$dir/runtime"
printf 'autospawn = no\n' >"$dir/client.conf"
(
  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home/.config \
    PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state
  unset DISPLAY
  exec timeout -k 5 600 pulseaudio --daemonize=no --system=no -n --disable-shm=yes --use-pid-file=no \
    --realtime=no --high-priority=no --exit-idle-time=600 --log-target="file:$dir/pulse.log" \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    --load="module-null-sink sink_name=vexlo format=s16le rate=44100 channels=2" \
    </dev/null >/dev/null 2>&1
) &
server=$!
export PULSE_SERVER="unix:$dir/native" PULSE_COOKIE="$dir/cookie" PULSE_CLIENTCONFIG="$dir/client.conf"
for _ in $(seq 100); do
  LC_ALL=C pactl info 2>/dev/null | grep -q '^Default Sink: vexlo$' && break
  sleep 0.1
done
LC_ALL=C pactl info 2>/dev/null | grep -q '^Default Sink: vexlo$' ||
  { echo "run_with_sink: the sound server did not start"; cat "$dir/pulse.log" 2>/dev/null; }
rc=0
"$@" || rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $rc
