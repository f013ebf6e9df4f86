#!/usr/bin/env bash
# Runs one benchmark program of several builds by turns on the same machine (the order
# rotates every round, so that a drift of the machine's load falls on each alike) and prints
# the median of each figure per build: the real time of every benchmark and each of its
# counters. With -l each build's lock counter is preloaded (<bin>/libzek_lock_count.so,
# when it has one), so the benchmarks that count locks report them.
#
#   bench/paired.sh [-n rounds] [-l] [-f filter] <program> <name>=<bin folder> <name>=<bin folder> [...]
#
# e.g. bench/paired.sh -n 5 -l -f 'ThousandExpedited' canopen_bench \
#        c0e3257=/work/base-c0e3257/build/release/bin main=build/release/bin
# The program "idle_cpu" runs bench/canopen/idle_cpu.sh on each build instead (seconds per
# phase from IDLE_CPU_SECONDS, default 30; its display from IDLE_CPU_SERVERNUM, else any free
# one) and reports the CPU share offline and connected.
set -euo pipefail
rounds=5 preload=0 filter=.
while getopts "n:lf:" option; do
  case $option in
    n) rounds=$OPTARG ;;
    l) preload=1 ;;
    f) filter=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
program="${1:?usage: bench/paired.sh [-n rounds] [-l] [-f filter] <program> <name>=<bin> <name>=<bin> [...]}"
shift
(($# >= 2)) || { echo "paired: give at least two builds as <name>=<bin folder>" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
names=() bins=()
for build in "$@"; do
  names+=("${build%%=*}")
  bins+=("$(cd "${build#*=}" && pwd)")
done
out="$(mktemp -d /tmp/paired_XXXXXX)"
trap 'rm -rf "$out"' EXIT

run() {  # run <index> <round>
  local bin=${bins[$1]} file="$out/$1.$2.json"
  if [ "$program" = idle_cpu ]; then
    # Its goals do not matter here: a missed goal is a figure like any other.
    "$here/canopen/idle_cpu.sh" "$bin" "${IDLE_CPU_SECONDS:-30}" > "$out/$1.$2.txt" 2>&1 || true
    python3 - "$out/$1.$2.txt" "$file" <<'PY'
import json, re, sys
figures = {}
for line in open(sys.argv[1]):
    m = re.match(r"(offline|connected[^:]*): ([0-9.]+) %", line)
    if m: figures["cpu_percent_" + m.group(1).split(",")[0]] = float(m.group(2))
json.dump({"benchmarks": [{"name": "idle_cpu", **figures}]}, open(sys.argv[2], "w"))
PY
    return
  fi
  local lib=()
  [ "$preload" = 1 ] && [ -e "$bin/libzek_lock_count.so" ] && lib=(env "LD_PRELOAD=$bin/libzek_lock_count.so")
  (cd "$bin" && "${lib[@]}" "./$program" --benchmark_filter="$filter" --benchmark_out="$file" \
    --benchmark_out_format=json > /dev/null 2> "$out/$1.$2.err") || {
    echo "paired: ${names[$1]} failed:" >&2
    cat "$out/$1.$2.err" >&2
    exit 1
  }
}

count=${#bins[@]}
for ((round = 0; round < rounds; ++round)); do
  for ((k = 0; k < count; ++k)); do
    index=$(((k + round) % count))
    echo "paired: round $((round + 1))/$rounds, ${names[$index]}" >&2
    run "$index" "$round"
  done
done

python3 - "$out" "$rounds" "${names[@]}" <<'PY'
import json, statistics, sys
out, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
skip = {"name", "run_name", "run_type", "family_index", "per_family_instance_index", "repetitions",
        "repetition_index", "threads", "iterations", "time_unit", "aggregate_name", "aggregate_unit",
        "error_occurred", "error_message", "label", "big_o", "rms"}
figures = {}  # (benchmark, figure) -> build -> values
order = []
for b, name in enumerate(names):
    for r in range(rounds):
        for bench in json.load(open(f"{out}/{b}.{r}.json")).get("benchmarks", []):
            if bench.get("error_occurred"):
                print(f"paired: {name}: {bench['name']}: {bench.get('error_message')}", file=sys.stderr)
                continue
            for key, value in bench.items():
                if key in skip or not isinstance(value, (int, float)):
                    continue
                label = key + (f" ({bench['time_unit']})" if key.endswith("_time") and "time_unit" in bench else "")
                k = (bench["name"], label)
                if k not in figures:
                    figures[k] = {}
                    order.append(k)
                figures[k].setdefault(name, []).append(value)
width = max([len(f"{b} {f}") for b, f in order] + [20])
print(f"{'median of ' + str(rounds) + ' rounds':<{width}}" + "".join(f"{n:>16}" for n in names))
for b, f in order:
    cells = []
    for n in names:
        values = figures[(b, f)].get(n)
        cells.append(f"{statistics.median(values):>16.4g}" if values else f"{'-':>16}")
    print(f"{b + ' ' + f:<{width}}" + "".join(cells))
PY
