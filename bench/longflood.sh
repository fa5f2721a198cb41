#!/bin/bash
# The program listening (offscreen), 100 clients flooding it with 998-byte
# lines for SECONDS (600 by default) from bench/longflood.py; its resident
# memory sampled every second. Run from the build folder's parent:
#   bench/longflood.sh 600 [path/to/lineserver]
set -u
seconds=${1:-600}
program=${2:-build/app/lineserver}
port=50777
QT_QPA_PLATFORM=offscreen "$program" --port $port --listen >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
sleep 3
uptime
python3 "$(dirname "$0")/longflood.py" $port 100 "$seconds" &
clients=$!
max=0
while kill -0 $clients 2>/dev/null; do
    rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null)
    [ -n "$rss" ] && [ "$rss" -gt "$max" ] && max=$rss
    sleep 1
done
echo "largest resident memory sampled while the clients sent: $max kB"
grep VmHWM /proc/$pid/status
uptime
