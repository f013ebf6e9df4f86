#!/usr/bin/env bash
# The idle goals of the running program, measured on a virtual display: the processor time
# the whole process takes (every thread, from the kernel's per-thread run time) over 30 s
# offline, and again while connected to the simulator with 127 idle nodes in the project
# (the simulated network's nodes found by a scan through the Tools menu), status polling on.
# Goals: offline under 0.5 % of one core, connected under 1 %.
#
#   bench/canopen/idle_cpu.sh <bin folder> [seconds]
# Prints one line per phase and per thread, and exits 1 when a goal is missed. The virtual
# display is any free one, or number IDLE_CPU_SERVERNUM when set.
set -euo pipefail
bin="$(cd "${1:?usage: bench/canopen/idle_cpu.sh <bin folder> [seconds]}" && pwd)"
seconds="${2:-30}"
source "$(cd "$(dirname "$0")" && pwd)/../../scripts/user-root.sh"
# The manager module at node 1, then the simulator's digital I/O modules and drives by turns.
{
  printf '[Module]\nNodeId=1\n[Node 1]\nEDS=%s/Simulator/Manager.eds\n' "$bin"
  for id in $(seq 2 127); do
    if (( id % 2 )); then eds=Drive.eds; else eds=DigitalIO.eds; fi
    printf '[Node %d]\nEDS=%s/Simulator/%s\n' "$id" "$bin" "$eds"
  done
} > "$root/network.ini"
export ZEK_SIM_NETWORK="$root/network.ini"

display=(-a)
[ -n "${IDLE_CPU_SERVERNUM:-}" ] && display=(-n "$IDLE_CPU_SERVERNUM")
xvfb-run "${display[@]}" -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  bin=$1 seconds=$2
  "$bin/zekcanopen" & pid=$!
  trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null || true" EXIT
  window=""
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "CANopen" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "idle_cpu: the main window did not show" >&2; exit 1; }
  sleep 3
  # Run time in ns of every thread, with its name.
  snapshot() { for t in /proc/$pid/task/*; do echo "$(basename "$t") $(tr " " "_" < "$t/comm") $(cut -d" " -f1 "$t/schedstat")"; done | sort; }
  measure() {
    local before after
    before=$(snapshot); sleep "$seconds"; after=$(snapshot)
    join -j1 <(echo "$before") <(echo "$after") |
      awk -v s="$seconds" -v phase="$1" -v goal="$2" "{d=(\$5-\$3)/s/1e7; t+=d; if (d>0.005) printf \"  %-16s %.3f %%\\n\", \$2, d}
        END {printf \"%s: %.3f %% of one core over %d s (goal: under %s %%)\\n\", phase, t, s, goal; exit !(t<goal)}"
  }
  ok=0
  measure offline 0.5 || ok=1
  # Online > Connect, then Tools > Scan network, as a user would.
  xdotool windowfocus "$window"; sleep 0.3
  xdotool key alt+o; sleep 0.5; xdotool key Down Return; sleep 2
  xdotool key alt+t; sleep 0.5; xdotool key Down Down Down Down Return
  threads=$(cat /proc/$pid/task/*/comm)
  [[ "$threads" == *NetworkStatus* ]] ||
    { echo "idle_cpu: the program did not connect" >&2; import -window root "${IDLE_CPU_SHOT:-/dev/null}" || true; exit 1; }
  # The scan and the first status passes over 127 nodes.
  sleep 10
  measure "connected, 127 idle nodes" 1 || ok=1
  exit $ok
' idle_cpu "$bin" "$seconds"
