#!/usr/bin/env bash
# Runs a command with the HTTP servers of the transfer tests, all on
# 127.0.0.1 and free ports: nginx serving files made here (an empty one, a
# small one, 32 MiB and an index page), a server of hand-made and hostile answers and a
# forwarding proxy (tests/net/http_test_servers.py). Their ports, the files'
# directory and the proxy's log go to the command in VEXLO_HTTP_* variables
# (paths as wine sees them, through drive Z:). Each server runs at most 10
# minutes and is stopped by its process id when the command ends; the
# command's exit code is returned.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/nginx.sh"
dir=$(mktemp -d /tmp/vexlo-http.XXXXXX)
mkdir -p "$dir/root" "$dir/nginx-temp"
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap stop EXIT
wine_path() { echo "Z:${1//\//\\}"; }

: >"$dir/root/empty.bin"
printf 'The index page.\n' >"$dir/root/index.html"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) % 256 for i in range(1500)))' >"$dir/root/small.bin"
head -c 33554432 /dev/urandom >"$dir/root/big.bin"

# nginx needs its ports in the configuration: ports the kernel just gave
# out, all bound at once so that they differ. Another one stays closed, for
# a connection that is refused. nginx serves the same files on three more
# ports, for transfers that run side by side (the library gives each host
# and port one connection).
free_ports() {
  python3 -c '
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))' "$1"
}
read -r nginx_port closed_port more_ports <<<"$(free_ports 5)"
more_servers=""
for port in $more_ports; do more_servers+="server { listen 127.0.0.1:$port; root $dir/root; } "; done
start_nginx "$dir" "$nginx_port" "access_log $dir/nginx-access.log; $more_servers"
pids+=("$nginx_pid")
timeout -k 5 600 python3 "$here/http_test_servers.py" answers "$dir/answers.port" 590 </dev/null >"$dir/answers.log" 2>&1 &
pids+=($!)
timeout -k 5 600 python3 "$here/http_test_servers.py" proxy "$dir/proxy.port" 590 "$dir/proxy-requests.txt" \
  </dev/null >"$dir/proxy.log" 2>&1 &
pids+=($!)

ready=0
for _ in $(seq 100); do
  if [ -s "$dir/answers.port" ] && [ -s "$dir/proxy.port" ] &&
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then
    ready=1
    break
  fi
  sleep 0.1
done
[ $ready = 1 ] || { echo "run_with_http_servers: the servers did not start"; cat "$dir"/*.log; }
: >"$dir/proxy-requests.txt"

export VEXLO_HTTP_NGINX_PORT=$nginx_port
export VEXLO_HTTP_NGINX_MORE_PORTS=$more_ports
export VEXLO_HTTP_CLOSED_PORT=$closed_port
export VEXLO_HTTP_ANSWERS_PORT=$(cat "$dir/answers.port" 2>/dev/null)
export VEXLO_HTTP_PROXY_PORT=$(cat "$dir/proxy.port" 2>/dev/null)
export VEXLO_HTTP_ROOT=$(wine_path "$dir/root")
export VEXLO_HTTP_PROXY_LOG=$(wine_path "$dir/proxy-requests.txt")
rc=0
"$@" || rc=$?
exit $rc
