#!/usr/bin/env bash
# The checks of tests/smoke/window-manager.sh, run on its virtual display: starts openbox and
# another program's window, then the program three times. Every wait has a deadline.
#
#   window-manager-checks.sh <bin folder> <screens folder or "">
set -euo pipefail
bin="$1"
screens="$2"
# Seconds any one thing may take to appear, move or go away.
wait_seconds="${SMOKE_WAIT_SECONDS:-30}"
# Logical pixels scale with the display (QT_SCALE_FACTOR).
scale="${QT_SCALE_FACTOR:-1}"
pid=""
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

fail() {
  echo "smoke under a window manager: $*" >&2
  shot failure
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  exit 1
}

shot() {
  if [ -n "$screens" ] && command -v import >/dev/null; then import -window root "$screens/$1.png" || true; fi
}

# Runs the command until it succeeds, at most wait_seconds; false when it never did.
within() {
  local deadline=$((SECONDS + wait_seconds))
  until "$@" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

hex() { printf '0x%x\n' "$1"; }
# The window ids of a root window list property (_NET_CLIENT_LIST and the like), in order.
root_list() { xprop -root "$1" | sed -n 's/.*# //p' | tr -d ',' | tr ' ' '\n' | while read -r w; do hex "$w"; done; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "# $(hex "$1")\$"; }
listed() { root_list _NET_CLIENT_LIST | grep -qx "$(hex "$1")"; }
# Whether window $1 lies above window $2 in the window manager's stacking order.
above() {
  local order
  order="$(root_list _NET_CLIENT_LIST_STACKING)"
  local a b
  a=$(grep -nx "$(hex "$1")" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$(hex "$2")" <<<"$order" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
# The window's client area on the screen: "x y width height".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort; }
window_named() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1; }
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q =; }
has_window() { [ -n "$(window_named "$1")" ]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }

start_program() {
  "$bin/zekcanopen" &
  pid=$!
  main=""
  within find_main || fail "start $1: no main window"
  # The first layout and paint, and the window manager's frame.
  within framed "$main" || fail "start $1: the main window got no frame"
  sleep 1
}
find_main() { main="$(window_named 'Corrin Configuration Manager')"; [ -n "$main" ]; }

close_program() {
  wmctrl -i -c "$(hex "$main")"
  within gone || fail "start $1: the program did not end after the close request"
  wait "$pid" || fail "start $1: the program ended with $?"
  pid=""
}

# A dialog of the main window: its window type, its owner, and in front of the main window
# also after the main window is activated (as a click on it would).
check_dialog() {
  local name="$1" dialog
  dialog="$(window_named "^$name\$")"
  [ -n "$dialog" ] || fail "$name did not open"
  xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "$name is no dialog"
  xprop -id "$dialog" WM_TRANSIENT_FOR | grep -qi "# $(hex "$main")\$" || fail "$name is not transient for the main window"
  xdotool windowactivate "$main" 2>/dev/null || true
  sleep 1
  above "$dialog" "$main" || fail "$name went behind the main window"
  within active "$dialog" || fail "$name did not keep the keyboard when the main window was activated"
  shot "$name"
  dialog_window="$dialog"
}

# Opens a drop-down in the Options dialog (its first combo box) and checks it is a popup.
check_drop_down() {
  local options="$1" before popup="" x y w h
  read -r x y w h < <(geometry "$options")
  before="$(visible_windows)"
  for row in 30 34 38 42; do
    xdotool mousemove $((x + w * 3 / 4)) $((y + row * scale)) click 1
    sleep 1
    popup="$(comm -13 <(echo "$before") <(visible_windows) | head -1)"
    [ -n "$popup" ] && break
  done
  [ -n "$popup" ] || fail "no drop-down opened in Options"
  shot drop-down
  ! listed "$popup" || fail "the drop-down is listed among the windows"
  xwininfo -id "$popup" | grep -q "Override Redirect State: yes" || ! framed "$popup" ||
    fail "the drop-down has a window manager's frame"
  # Another program takes the focus: the drop-down goes.
  xdotool windowactivate "$other" 2>/dev/null || true
  within bash -c "! xwininfo -id $popup | grep -q IsViewable" || fail "the drop-down stayed when the focus left"
}

openbox >/dev/null 2>&1 &
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }
within wm_running || fail "openbox did not start"
xmessage -geometry +10+10 "another program" &
other=""
within bash -c "xdotool search --onlyvisible --classname xmessage >/dev/null" || fail "no window of another program"
other="$(xdotool search --onlyvisible --classname xmessage | head -1)"

first=""
for start in 1 2 3; do
  start_program "$start"
  place="$(geometry "$main")"
  if [ "$start" = 1 ]; then
    first="$place"
    shot main
    xdotool windowactivate --sync "$main" key alt+h
    sleep 0.5
    xdotool key a
    within has_window '^About$' || fail "About did not open"
    check_dialog About
    wmctrl -i -c "$(hex "$dialog_window")"
    within bash -c "! xwininfo -id $dialog_window | grep -q IsViewable" || fail "About did not close"
    xdotool windowactivate --sync "$main" key alt+t
    sleep 0.5
    xdotool key Up Return
    within has_window '^Options$' || fail "Options did not open"
    check_dialog Options
    check_drop_down "$dialog_window"
    wmctrl -i -c "$(hex "$dialog_window")"
    within bash -c "! xwininfo -id $dialog_window | grep -q IsViewable" || fail "Options did not close"
  elif [ "$place" != "$first" ]; then
    fail "start $start: the main window opened at $place, the first start at $first"
  fi
  close_program "$start"
done
