#!/usr/bin/env bash
# The smoke test of the real program under a window manager, as on a user's desktop: starts
# the built binary three times on a virtual X display run by openbox, with all of the
# user's folders in a temporary root, and checks what the window manager is given:
#   - the main window opens at the same place at every start (its placement is saved as it
#     is restored);
#   - About and Options are dialogs transient for the main window and stay in front of it
#     when the main window is activated;
#   - a combo box's drop-down is a popup: no frame, not in the window list, and gone when
#     another program takes the focus.
#
#   tests/smoke/window-manager.sh <bin folder> [screens folder]
#
# With a screens folder (and ImageMagick's import) it saves a picture of the screen with
# each window checked.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: tests/smoke/window-manager.sh <bin folder> [screens folder]}" && pwd)"
screens="${2:+$(mkdir -p "$2" && cd "$2" && pwd)}"
source "$here/../../scripts/user-root.sh"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/window-manager-checks.sh" "$bin" "$screens"
echo "smoke under a window manager: the main window kept its place over three starts;" \
     "About and Options stayed in front of it; the drop-down was an unlisted popup"
