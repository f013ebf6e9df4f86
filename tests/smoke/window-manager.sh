#!/usr/bin/env bash
# The smoke test of the real program under a window manager, as on a user's desktop: starts
# the built binary on virtual X displays of its own (tests/smoke/display.sh), each run by a
# window manager (openbox, then icewm: they place, frame and report windows differently) and
# each with all of the user's folders in a fresh temporary root, and checks what the window
# manager is given and what the user sees (tests/smoke/window-manager-checks.sh lists the
# checks):
#   - on a large screen at 1x and at 2x (QT_SCALE_FACTOR=2), every check;
#   - on a screen of 1024x600, the first start on the screen.
#
#   tests/smoke/window-manager.sh <bin folder> [screens folder]
#
# SMOKE_WINDOW_MANAGERS names the window managers to run under ("openbox icewm" unless set).
# With a screens folder (and ImageMagick's import) it saves a picture of the screen at each
# check, in one folder per display.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: tests/smoke/window-manager.sh <bin folder> [screens folder]}" && pwd)"
screens="${2:+$(mkdir -p "$2" && cd "$2" && pwd)}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One display: the window manager, its name, its size, the scale, the checks; a user root of
# its own.
run_display() {
  local wm="$1" name="$2" size="$3" scale="$4" checks="$5" started=$SECONDS
  (
    source "$here/../../scripts/user-root.sh"
    source "$here/display.sh"
    trap 'stop_display; rm -rf "$root"' EXIT
    if [ "$scale" = 1 ]; then unset QT_SCALE_FACTOR; else export QT_SCALE_FACTOR="$scale"; fi
    export SMOKE_CHECKS="$checks" SMOKE_WM="$wm"
    local shots=""
    [ -n "$screens" ] && shots="$screens/$wm-$name" && mkdir -p "$shots"
    start_display "${size}x24"
    bash "$here/window-manager-checks.sh" "$bin" "$shots"
  )
  echo "smoke under $wm, $name ($size at ${scale}x, $((SECONDS - started)) s): $checks"
}

all="first-start places dialogs drop-down box-over-view progress-in-front keyboard-after-drop-down maximised-restart modal-dialogs modal-click shrink-and-grow"
for wm in ${SMOKE_WINDOW_MANAGERS:-openbox icewm}; do
  run_display "$wm" large-1x 1280x1024 1 "$all"
  run_display "$wm" large-2x 1600x1000 2 "$all"
  run_display "$wm" small-1x 1024x600 1 "first-start"
done
