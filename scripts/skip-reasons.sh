#!/usr/bin/env bash
# Lists the tests of the last ctest run that skipped, grouped by the reason each gave, so
# that a skipped corpus test says why in ./test.sh's output (ctest itself only lists the
# name). Usage: scripts/skip-reasons.sh [build folder]   (default build/release)
set -euo pipefail
log="${1:-build/release}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  / Testing: / { test = $NF; next }
  /: Skipped$/ { want = 1; next }
  want && /^\[  SKIPPED \]/ { if (!(test in why)) why[test] = "(no reason given)"; want = 0; next }
  want { why[test] = (test in why) ? why[test] " " $0 : $0; next }
  END {
    n = 0
    for (t in why) { r = why[t]; sub(/^ +/, "", r); names[r] = names[r] "\n    " t; ++count[r]; ++n }
    if (n == 0) exit
    print "Skipped tests, by reason:"
    for (r in names) printf "  %s (%d):%s\n", r, count[r], names[r]
  }
' "$log"
