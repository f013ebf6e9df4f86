#!/usr/bin/env bash
# Keys typed faster than the program ticks, through the X server as a keyboard sends them: the
# typed-keys tests run the real program on a virtual display of their own
# (tests/smoke/display.sh) under a window manager (openbox) and type and click with xdotool, at
# the display's own scale and at twice it. Every wait has a deadline.
#
#   tests/smoke/typed-keys.sh <bin folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: tests/smoke/typed-keys.sh <bin folder>}" && pwd)"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for scale in 1 2; do
  (
    source "$here/display.sh"
    wm=""
    wm_log="$(mktemp)"
    trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -f "$wm_log"; stop_display' EXIT
    start_display 2560x2048x24
    # A loaded machine may take its time over the window manager: a minute at most. One that
    # ends at its start is started again (three times at most), with what it said.
    deadline=$((SECONDS + 60))
    starts=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
      if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
        if [ -n "$wm" ]; then
          echo "typed keys: openbox ended at its start:" >&2
          cat "$wm_log" >&2
        fi
        starts=$((starts + 1))
        [ "$starts" -le 3 ] || { echo "typed keys: openbox would not start" >&2; exit 1; }
        openbox >"$wm_log" 2>&1 &
        wm=$!
      fi
      [ "$SECONDS" -lt "$deadline" ] || { echo "typed keys: openbox did not start within a minute" >&2; exit 1; }
      sleep 0.2
    done
    ZEK_TYPED_KEYS_DISPLAY="$DISPLAY" QT_SCALE_FACTOR="$scale" timeout 600 "$bin/typed_keys_tests"
  )
done
echo "typed keys: Tab, Enter, refusal boxes and the keys after them reached their fields through the X server, at 1x and 2x"
