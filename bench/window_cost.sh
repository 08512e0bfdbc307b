#!/usr/bin/env bash
# What the real-time window costs: runs the show in a window under a virtual
# X server (SDL's dummy audio driver, no set-up screen) and reads /proc.
#   CPU    the whole process's user + system time over wall time, in % of one
#          core: overall, and the busiest 5-second stretch
#   RSS    peak resident set (VmHWM)
#   first  from the opening of the last mesh file (the end of start-up) to
#          the window thread's first picture sent to the X server after it
#          (a shared-memory PutImage, major opcode 130 on Xvfb), taken in a
#          second run under strace
# Usage: bench/window_cost.sh [BUILD_DIR] [SECONDS] [demo options...]
#   SECONDS: how long to watch (default: the whole show)
set -euo pipefail
build=${1:-build}
seconds=${2:-0}
shift $(( $# > 2 ? 2 : $# ))
demo="$build/demo"
[ -x "$demo" ] || { echo "no $demo: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/datakit" make "$work/data" >/dev/null

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo; }

"$demo" -C "$work/data" --no-setup "$@" >/dev/null 2>"$work/stderr" &
pid=$!
start=$(date +%s.%N)
last_cpu=0 last_t=$start busiest=0 hwm=0 total_cpu=0
while kill -0 $pid 2>/dev/null; do
  sleep 5
  now=$(date +%s.%N)
  cpu=$(cpu_of $pid); [ -n "$cpu" ] || break
  h=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  [ -n "$h" ] && hwm=$h
  busiest=$(awk -v c="$cpu" -v lc="$last_cpu" -v t="$now" -v lt="$last_t" -v k="$ticks" -v b="$busiest" \
    'BEGIN { p = 100 * (c - lc) / k / (t - lt); print (p > b ? p : b) }')
  total_cpu=$cpu last_cpu=$cpu last_t=$now
  if [ "$seconds" != 0 ] && awk -v t="$now" -v s="$start" -v n="$seconds" 'BEGIN { exit !(t - s >= n) }'; then
    kill $pid; break
  fi
done
wait $pid 2>/dev/null || true
awk -v c="$total_cpu" -v t="$last_t" -v s="$start" -v k="$ticks" -v b="$busiest" -v h="$hwm" 'BEGIN {
  printf "window cost: %.1f %% of one core over %.0f s (busiest 5 s: %.1f %%), peak RSS %.1f MiB\n",
         100 * c / k / (t - s), t - s, b, h / 1024 }'

# The first picture: the last mesh opened, then the window thread's first write to X.
if command -v strace >/dev/null; then
  timeout 20 strace -f -ttt -e trace=openat,writev,sendmsg,write -o "$work/trace" \
    "$demo" -C "$work/data" --no-setup "$@" >/dev/null 2>&1 || true
  awk '
    FNR == NR { if (/openat\(.*\.asc"/ && !/ENOENT/) { mesh = $2; meshPid = $1 } next }
    !first && $2 > mesh && $1 != meshPid && $3 ~ /^(writev|sendmsg)\(/ && index($0, "iov_base=\"\\202\\3") { first = $2 }
    END { if (mesh && first) printf "first frame: %.0f ms after the last mesh opened (under strace)\n", 1000 * (first - mesh);
          else print "first frame: not seen in the trace" }' "$work/trace" "$work/trace"
fi
