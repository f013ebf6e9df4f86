#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 30) under AddressSanitizer and
# UndefinedBehaviorSanitizer. Each starts from the seeds that zek_fuzz_seeds writes from the
# project's fixtures and from the data files that ship; its regression inputs in
# tests/fuzz/regressions/<target>/ (past findings and inputs of faults mended since) are
# all run first, each within the same time and memory limits. A find (crash, sanitizer
# report, leak, timeout, more memory than the limit) fails the run; the input is kept in
# build/fuzz/finds/ and belongs in tests/fuzz/regressions/<target>/ once it is mended.
# Without clang++ nothing is run.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${FUZZ_SECONDS:-30}"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed; the fuzz targets are skipped"
  exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin=build/fuzz/bin
finds=build/fuzz/finds
mkdir -p "$finds"
work=$(mktemp -d /tmp/zek_fuzz_run_XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/zek_fuzz_seeds" "$work/seeds"

# Shipped files that are inputs of a target too (small ones: every execution reads the input whole).
add_seeds() {
  local target=$1
  shift
  mkdir -p "$work/seeds/$target"
  cp "$@" "$work/seeds/$target/"
}
add_seeds EdsDocument data/Simulator/*.eds
add_seeds LanguageTable data/Languages/English.loc
add_seeds Csv data/CiA/Vendor_ID.csv data/ObjectExportOrder.txt
add_seeds ProfileDatabase data/CiA/v402.codb data/CiA/v301mpdo.codb
# The text file target's input begins with the byte that chooses the encoding (0: detect).
mkdir -p "$work/seeds/TextFile"
for file in data/Languages/English.loc data/ObjectData.txt data/Simulator/Network.ini; do
  { printf '\0'; cat "$file"; } >"$work/seeds/TextFile/${file##*/}"
done

# The longest input of a target. The text readers' targets read every byte of it several
# times: 16 KiB holds a line past their 4096-unit line buffers even in UTF-16, and keeps
# their runs to many thousands of inputs in 30 s rather than a few hundred.
max_len_of() {
  case $1 in
    LanguageTable | TextFile) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

status=0
summary=""
for program in "$bin"/fuzz_*; do
  target=${program##*/fuzz_}
  regressions="tests/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$program" -timeout=10 -rss_limit_mb=2560 "$regressions"/* >"$work/$target-regressions.log" 2>&1; then
      echo "fuzz: $target fails on a regression input:"
      tail -40 "$work/$target-regressions.log"
      status=1
      continue
    fi
  fi
  mkdir -p "$work/corpus/$target"
  log="$work/$target.log"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len="$(max_len_of "$target")" \
      -artifact_prefix="$finds/$target-" -print_final_stats=1 "$work/corpus/$target" "$work/seeds/$target" \
      >"$log" 2>&1; then
    echo "fuzz: $target found a fault; input in $finds/:"
    tail -60 "$log"
    status=1
  fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  summary+=$(printf '%-16s %4ss  runs %-9s %s' "$target" "$seconds" "${execs:-?}" \
    "$(echo "$done_line" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || true)")$'\n'
done
echo "fuzz summary (edges covered, features, corpus):"
printf '%s' "$summary"
exit $status
