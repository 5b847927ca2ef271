#!/usr/bin/env bash
# Runs a command with the socket tests' peers (tests/net/peers.py) serving
# on 127.0.0.1: the peer program is started here, its ports are handed to
# the command as VEXLO_PEER_PORT, VEXLO_PEER_10001 and VEXLO_LISTEN_PORT,
# and it is stopped by its process id when the command ends (it also ends by
# itself after 10 minutes). The command's exit code is returned.
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/vexlo-peers.XXXXXX)
timeout -k 5 620 python3 "$here/peers.py" --ready "$dir/ready" --lifetime 600 >"$dir/peers.log" 2>&1 &
peer=$!
for _ in $(seq 100); do
  [ -f "$dir/ready" ] && break
  sleep 0.1
done
if [ -f "$dir/ready" ]; then
  set -a
  . "$dir/ready"
  set +a
else
  echo "run_with_peers: the peers did not start"
  cat "$dir/peers.log"
fi
rc=0
"$@" || rc=$?
kill "$peer" 2>/dev/null
wait "$peer" 2>/dev/null
[ $rc -eq 0 ] || cat "$dir/peers.log"
rm -rf "$dir"
exit $rc
