#!/usr/bin/env bash
# The smoke test of the real program: starts the built binary on a virtual X display of its
# own (tests/smoke/display.sh) with all of the user's folders in a temporary root, waits for
# its main window, saves a screenshot that must not be blank, asks the window to close as the
# window system does, and checks that the program ended with 0 and wrote its settings.
#
#   tests/smoke/run.sh <bin folder> [screenshot.png]
set -euo pipefail
bin="$(cd "${1:?usage: tests/smoke/run.sh <bin folder> [screenshot.png]}" && pwd)"
shot="${2:-$bin/smoke.png}"
source "$(cd "$(dirname "$0")" && pwd)/../../scripts/user-root.sh"
# In a sanitizer build: reports fail the run, except leaks inside the desktop's own libraries.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The program must end by itself within this many seconds of the close request.
export SMOKE_EXIT_SECONDS="${SMOKE_EXIT_SECONDS:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/display.sh"
trap 'stop_display; rm -rf "$root"' EXIT
start_display 1280x1024x24
"$bin/zekcanopen" &
pid=$!
if ! "$bin/smoke_probe" "$pid" "$shot" 120; then
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 1
fi
for _ in $(seq 1 $((SMOKE_EXIT_SECONDS * 10))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "smoke: the program did not end after the close request" >&2
  kill "$pid"
  wait "$pid" 2>/dev/null
  exit 1
fi
wait "$pid"

if ! find "$root" -name settings.dat -size +0 | grep -q .; then
  echo "smoke: the program wrote no settings" >&2
  exit 1
fi
echo "smoke: the program started, drew its window, closed on request with 0 and wrote its settings"
