#!/usr/bin/env bash
# The network benchmark: builds net_bench and winsock_peer in the win64 tree
# and runs them under wine against servers on 127.0.0.1 only:
#   - bench/net_peer.py (Linux, Python): a sink that counts a framed stream
#     and a source that sends one; the same peer for the library's buffered
#     connection (net_bench.exe) and the plain blocking WinSock program
#     (winsock_peer.exe), 64 MiB in frames of 64 KiB each way;
#   - nginx serving a 32 MiB file: HttpGetToFile (net_bench.exe) beside curl
#     on the host writing the same file (the same work); HttpGetToMemory
#     beside a plain blocking GET into one block by winsock_peer.exe (the
#     same work under wine) and beside curl dropping the body; and, for the
#     share of wine in it, the plain GET into one block, into a reused 64 KiB
#     buffer and with an 8 MiB SO_RCVBUF, each against curl dropping it.
# Each server runs at most 10 minutes and is stopped by its process id.
# Prints a markdown table of MB/s (10^6 payload bytes a second, best of the
# repetitions) and writes it to build/bench/net_results.md.
#
#   scripts/net_bench.sh [repetitions]
# VEXLO_WIN64_BUILD names the build tree (default build/win64). Without a
# DISPLAY a private Xvfb is started for the run and stopped afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

repetitions=${1:-5}
stream_bytes=$((64 * 1024 * 1024))
block=$((64 * 1024))
http_bytes=$((32 * 1024 * 1024))

build=${VEXLO_WIN64_BUILD:-build/win64}
[ -f "$build/build.ninja" ] || cmake --preset win64 >/dev/null
cmake --build "$build" --target net_bench winsock_peer >/dev/null

source scripts/wine-env.sh
source tests/net/nginx.sh
source scripts/bench-desktop.sh
dir=$(mktemp -d /tmp/vexlo-netbench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
# net_bench.exe runs in the wine virtual desktop "vexlo", where its window is
# the active one, as a game's is: an inactive window's ProcessMessage sleeps
# a millisecond at every call.
bench_desktop net_bench.exe

# The stream peer.
timeout -k 5 600 python3 bench/net_peer.py --ready "$dir/peer.ports" --bytes "$stream_bytes" --block "$block" \
  --lifetime 590 </dev/null >"$dir/peer.log" 2>&1 &
pids+=($!)

# nginx with a configuration of its own in the temp dir, on a port the
# kernel just gave out.
mkdir -p "$dir/root" "$dir/nginx-temp"
head -c "$http_bytes" /dev/urandom >"$dir/root/big.bin"
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_nginx "$dir" "$nginx_port" "access_log off; sendfile on;"
pids+=("$nginx_pid")

ready=0
for _ in $(seq 300); do
  if [ -s "$dir/peer.ports" ] && (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ $ready = 0 ]; then
  echo "net_bench: the servers did not start" >&2
  cat "$dir"/*.log >&2 || true
  exit 1
fi
. "$dir/peer.ports"
url="http://127.0.0.1:$nginx_port/big.bin"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
timeout -k 5 300 "$WINELOADER" "$build/bin/winsock_peer.exe" "$NET_SINK_PORT" "$NET_SOURCE_PORT" \
  "$stream_bytes" "$block" "$repetitions" "$nginx_port" /big.bin "$http_bytes" 2>/dev/null | tr -d '\r' \
  >"$dir/winsock.txt" || true
timeout -k 5 300 "$WINELOADER" "$build/bin/net_bench.exe" "$NET_SINK_PORT" "$NET_SOURCE_PORT" \
  "$stream_bytes" "$block" "$repetitions" "$url" "$http_bytes" "Z:$dir/library-get.bin" 2>/dev/null |
  tr -d '\r' >"$dir/library.txt" || true
cmp -s "$dir/library-get.bin" "$dir/root/big.bin" || echo "net_bench: the file HttpGetToFile wrote differs from the served one" >&2
# curl's speed_download: bytes a second over the whole transfer, the body
# dropped and the body written to a file.
: >"$dir/curl.txt"
: >"$dir/curl-file.txt"
for _ in $(seq "$repetitions"); do
  timeout 120 curl -s -o /dev/null -w '%{speed_download}\n' "$url" >>"$dir/curl.txt" || true
  rm -f "$dir/curl-get.bin"
  timeout 120 curl -s -o "$dir/curl-get.bin" -w '%{speed_download}\n' "$url" >>"$dir/curl-file.txt" || true
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
timeout 60 "$WINESERVER" -w || true

value() { awk -v k="$2" '$1 == k && $2 != "failed" { print $2 }' "$1"; }
calls() { awk -v k="$2" '$1 == k && $2 != "failed" { print $3 " (" $4 ")" }' "$1"; }
best_of() { awk 'BEGIN { b = 0 } $1 + 0 > b { b = $1 + 0 } END { if (b > 0) printf "%.1f", b / 1e6 }' "$1"; }
curl_best=$(best_of "$dir/curl.txt")
curl_file_best=$(best_of "$dir/curl-file.txt")
row() { # label library peer peer-name calls
  local ratio="-"
  if [ -n "$2" ] && [ -n "$3" ]; then ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }'); fi
  echo "| $1 | ${2:-failed} | ${3:-failed} ($4) | $ratio | ${5:--} |"
}

mkdir -p build/bench
{
  echo "Network: loopback, win64 under wine; MB/s (10^6 payload bytes a second), best of $repetitions"
  echo
  echo "| transfer | Vexlo | peer | ratio | ProcessMessage calls (longest, ms) |"
  echo "|---|---:|---:|---:|---:|"
  row "send 64 MiB, buffered, 64 KiB frames" "$(value "$dir/library.txt" send)" \
    "$(value "$dir/winsock.txt" send)" "blocking WinSock" "$(calls "$dir/library.txt" send)"
  row "receive 64 MiB, buffered, 64 KiB frames" "$(value "$dir/library.txt" recv)" \
    "$(value "$dir/winsock.txt" recv)" "blocking WinSock" "$(calls "$dir/library.txt" recv)"
  row "HTTP GET 32 MiB from nginx into a file (HttpGetToFile)" "$(value "$dir/library.txt" http-file)" \
    "$curl_file_best" "curl on the host, -o file" "$(calls "$dir/library.txt" http-file)"
  row "HTTP GET 32 MiB from nginx into memory (HttpGetToMemory)" "$(value "$dir/library.txt" http)" \
    "$(value "$dir/winsock.txt" http)" "blocking WinSock GET into one block" "$(calls "$dir/library.txt" http)"
  row "the same GET into memory, against curl dropping the body" "$(value "$dir/library.txt" http)" \
    "$curl_best" "curl on the host, -o /dev/null" "-"
  # What wine itself reaches: the plain GET (in the Vexlo column) against curl.
  row "plain WinSock GET under wine, into one block" "$(value "$dir/winsock.txt" http)" \
    "$curl_best" "curl on the host, -o /dev/null" "-"
  row "plain WinSock GET under wine, into a reused 64 KiB buffer" "$(value "$dir/winsock.txt" http-small-buffer)" \
    "$curl_best" "curl on the host, -o /dev/null" "-"
  row "plain WinSock GET under wine, 8 MiB SO_RCVBUF" "$(value "$dir/winsock.txt" http-large-rcvbuf)" \
    "$curl_best" "curl on the host, -o /dev/null" "-"
  echo
  echo "Load average (1, 5, 15 min): $load_before at the start, $load_after at the end."
} | tee build/bench/net_results.md
