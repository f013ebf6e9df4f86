#!/usr/bin/env bash
# The smoke test of the real program under a window manager, as on a user's desktop: starts
# the built binary on virtual X displays run by openbox, each with all of the user's folders
# in a fresh temporary root, and checks what the window manager is given and what the user
# sees (tests/smoke/window-manager-checks.sh lists the checks):
#   - on a large screen at 1x and at 2x (QT_SCALE_FACTOR=2), every check;
#   - on a screen of 1024x600, the first start on the screen.
#
#   tests/smoke/window-manager.sh <bin folder> [screens folder]
#
# With a screens folder (and ImageMagick's import) it saves a picture of the screen at each
# check, in one folder per display.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: tests/smoke/window-manager.sh <bin folder> [screens folder]}" && pwd)"
screens="${2:+$(mkdir -p "$2" && cd "$2" && pwd)}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One display: its size, the scale, the checks; a user root of its own.
run_display() {
  local name="$1" size="$2" scale="$3" checks="$4"
  (
    source "$here/../../scripts/user-root.sh"
    if [ "$scale" = 1 ]; then unset QT_SCALE_FACTOR; else export QT_SCALE_FACTOR="$scale"; fi
    export SMOKE_CHECKS="$checks"
    local shots=""
    [ -n "$screens" ] && shots="$screens/$name" && mkdir -p "$shots"
    xvfb-run -a -s "-screen 0 ${size}x24" bash "$here/window-manager-checks.sh" "$bin" "$shots"
  )
  echo "smoke under a window manager, $name ($size at ${scale}x): $checks"
}

all="first-start places dialogs drop-down box-over-view progress-in-front keyboard-after-drop-down maximised-restart modal-dialogs shrink-and-grow"
run_display large-1x 1280x1024 1 "$all"
run_display large-2x 1600x1000 2 "$all"
run_display small-1x 1024x600 1 "first-start"
