#!/usr/bin/env bash
# The checks of tests/smoke/window-manager.sh, run on its virtual display: starts the window
# manager SMOKE_WM (openbox unless set) and another program's window, then runs each check
# named in SMOKE_CHECKS, in order. Each check starts the program and closes it again; every
# wait has a deadline.
#
#   window-manager-checks.sh <bin folder> <screens folder or "">
#
# A new check is a function check_<name> (dashes in the name become underscores) added below
# and its name added to the lists in window-manager.sh. Positions inside a window are given
# in logical pixels and scaled with `at`.
set -euo pipefail
bin="$1"
screens="$2"
# Seconds any one thing may take to appear, move or go away.
wait_seconds="${SMOKE_WAIT_SECONDS:-30}"
# Logical pixels scale with the display (QT_SCALE_FACTOR).
scale="${QT_SCALE_FACTOR:-1}"
wm="${SMOKE_WM:-openbox}"
pid=""
main=""
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

fail() {
  echo "smoke under $wm (${scale}x): $*" >&2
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
# A logical length in the display's pixels.
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s }'; }
# The window ids of a root window list property (_NET_CLIENT_LIST and the like), in order.
root_list() { xprop -root "$1" | sed -n 's/.*# //p' | tr -d ',' | tr ' ' '\n' | while read -r w; do hex "$w"; done; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "# $(hex "$1")\$"; }
listed() { root_list _NET_CLIENT_LIST | grep -qx "$(hex "$1")"; }
# The window that holds window $1 among the root window's children: the window manager's frame
# around it, or the window itself when it has none.
frame_of() {
  local w="$1" parent
  while parent="$(xwininfo -id "$w" -tree | awk '/Parent window id:/ { print $4; if (/the root window/) print "root" }')"; do
    case "$parent" in
      *root*) break ;;
      0x*) w="$parent" ;;
      *) return 1 ;;
    esac
  done
  printf '%d\n' "$w"
}
# Whether window $1 lies above window $2 on the screen: the order of their frames among the root
# window's children as the X server stacks them (xwininfo lists them top first); not every
# window manager keeps _NET_CLIENT_LIST_STACKING in step with that (icewm does not).
above() {
  local a b order
  a="$(frame_of "$1")" && b="$(frame_of "$2")" || return 1
  order="$(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }' | while read -r w; do printf '%d\n' "$w"; done)"
  a=$(grep -nx "$a" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$b" <<<"$order" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
# The window's client area on the screen: "x y width height".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# The window with the window manager's frame: "left top right bottom".
framed_rect() {
  local x y w h l r t b
  read -r x y w h < <(geometry "$1")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))"
}
# The work area of the screen: "left top right bottom".
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $1 + $3, $2 + $4}'; }
maximised() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort; }
window_named() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1; }
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q =; }
has_window() { [ -n "$(window_named "$1")" ]; }
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
no_window_named() { ! has_window "$1"; }
# A window of the program shown since the list $1 of visible windows was taken: in $popup.
popup_since() {
  popup="$(comm -13 <(echo "$1") <(visible_windows) | head -1)"
  [ -n "$popup" ]
}
# A dialog of the program shown since the list $1 of visible windows was taken (not a popup
# such as the file name's completion list, which comes and goes meanwhile): in $popup.
dialog_since() {
  local w
  popup=""
  for w in $(comm -13 <(echo "$1") <(visible_windows)); do
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
      popup="$w"
      return 0
    fi
  done
  return 1
}
gone() { ! kill -0 "$pid" 2>/dev/null; }
# A click at a logical point of the main window's client area.
click_at() {
  local x y w h
  read -r x y w h < <(geometry "$main")
  xdotool mousemove $((x + $(px "$1"))) $((y + $(px "$2"))) click 1
}

start_program() {
  "$bin/zekcanopen" &
  pid=$!
  main=""
  within find_main || fail "$1: no main window"
  # The first layout and paint, and the window manager's frame.
  within framed "$main" || fail "$1: the main window got no frame"
  sleep 1
}
find_main() { main="$(window_named 'Corrin Configuration Manager')"; [ -n "$main" ]; }

close_program() {
  wmctrl -i -c "$(hex "$main")"
  within gone || fail "$1: the program did not end after the close request"
  wait "$pid" || fail "$1: the program ended with $?"
  pid=""
}

# Opens an item of a menu of the main window's menu bar: alt+<key>, then keys to it.
menu() {
  xdotool windowactivate --sync "$main" key "alt+$1"
  sleep 0.5
  shift
  xdotool key "$@"
}

# A dialog of the main window: its window type, its owner, and in front of the main window
# also after the main window is activated (as a click on it would).
dialog_in_front() {
  local name="$1" dialog
  dialog="$(window_named "^$name\$")"
  [ -n "$dialog" ] || fail "$name did not open"
  xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "$name is no dialog"
  xprop -id "$dialog" WM_TRANSIENT_FOR | grep -qi "# $(hex "$main")\$" || fail "$name is not transient for the main window"
  xdotool windowactivate "$main" 2>/dev/null || true
  within above "$dialog" "$main" || fail "$name went behind the main window"
  within active "$dialog" || fail "$name did not keep the keyboard when the main window was activated"
  shot "$name"
  dialog_window="$dialog"
}

close_dialog() {
  wmctrl -i -c "$(hex "$dialog_window")"
  within window_gone "$dialog_window" || fail "$1 did not close"
}

# ---- The checks ------------------------------------------------------------------------------

# The first start, without saved settings: the main window with its frame (title bar, menus,
# borders) on the screen, whatever the screen's size and scale.
check_first_start() {
  rm -f "$XDG_CONFIG_HOME/Tarvo/ZEK CANopen/settings.dat"
  start_program "the first start"
  local l t r b wl wt wr wb
  read -r l t r b < <(framed_rect "$main")
  read -r wl wt wr wb < <(work_area)
  shot first-start
  [ "$l" -ge "$wl" ] && [ "$t" -ge "$wt" ] && [ "$r" -le "$wr" ] && [ "$b" -le "$wb" ] ||
    fail "the first start put the main window at $l,$t-$r,$b, outside the work area $wl,$wt-$wr,$wb"
  close_program "the first start"
}

# Three starts: the main window opens at the same place at every start (its placement is
# saved as it is restored).
check_places() {
  local first="" place
  for start in 1 2 3; do
    start_program "start $start"
    place="$(geometry "$main")"
    [ "$start" = 1 ] && first="$place" && shot main
    [ "$place" = "$first" ] || fail "start $start: the main window opened at $place, the first start at $first"
    close_program "start $start"
  done
}

# About and Options are dialogs transient for the main window, in front of it.
check_dialogs() {
  start_program "the dialogs"
  menu h a
  within has_window '^About$' || fail "About did not open"
  dialog_in_front About
  close_dialog About
  menu t Up Return
  within has_window '^Options$' || fail "Options did not open"
  dialog_in_front Options
  close_dialog Options
  close_program "the dialogs"
}

# A combo box's drop-down (the first of Options) is a popup under its box: no frame, not in the
# window list, and gone when another program takes the focus.
check_drop_down() {
  start_program "the drop-down"
  menu t Up Return
  within has_window '^Options$' || fail "Options did not open"
  dialog_in_front Options
  local before x y w h
  popup=""
  read -r x y w h < <(geometry "$dialog_window")
  before="$(visible_windows)"
  for row in 30 34 38 42; do
    xdotool mousemove $((x + w * 3 / 4)) $((y + $(px "$row"))) click 1
    sleep 1
    popup_since "$before" && break
  done
  [ -n "$popup" ] || fail "no drop-down opened in Options"
  shot drop-down
  # It opens under its box (the language's, whose bottom edge is 49 logical pixels below the top
  # of Options), where the window manager put Options, not where it first said it did.
  local px_ py_ pw_ ph_ top
  read -r px_ py_ pw_ ph_ < <(geometry "$popup")
  top=$((py_ - y))
  [ "$top" -ge "$(px 45)" ] && [ "$top" -le "$(px 53)" ] ||
    fail "the drop-down opened $top pixels below the top of Options, not under its box ($(px 49))"
  ! listed "$popup" || fail "the drop-down is listed among the windows"
  xwininfo -id "$popup" | grep -q "Override Redirect State: yes" || ! framed "$popup" ||
    fail "the drop-down has a window manager's frame"
  # Another program takes the focus: the drop-down goes.
  xdotool windowactivate "$other" 2>/dev/null || true
  within window_gone "$popup" || fail "the drop-down stayed when the focus left"
  close_dialog Options
  close_program "the drop-down"
}

# Message boxes over another of the program's views (the Line Listener, then the EDS
# repository view, hidden behind the main window under its middle) are painted: they show
# their own background and more than a few colours. The boxes: an error box (a file that is no project), the question
# about unsaved changes before an upload, and Save As's question before replacing a file.
check_box_over_view() {
  box_over_view "Line Listener" Up Up Up Return
  box_over_view "EDS repository" Return
}

# The boxes over the view that the Tools menu opens with the keys given.
box_over_view() {
  local name="$1" view
  shift
  start_program "boxes over the $name"
  menu t "$@"
  within has_window "^$name\$" || fail "the $name did not open"
  view="$(window_named "^$name\$")"
  xdotool windowactivate --sync "$main"
  within above "$main" "$view" || fail "the main window did not come in front of the $name"
  local shot_name="box-over-${name// /-}"
  shot_name="${shot_name,,}"

  # A project file that is none: opening it brings the error box.
  echo "no project" >"$HOME/not-a-project.kvt"
  xdotool key ctrl+o
  within has_window '^Open$' || fail "Ctrl+O opened no file dialog"
  sleep 0.5
  xdotool type --delay 20 "$HOME/not-a-project.kvt"
  xdotool key Return
  box_painted '^Error$' "the error box over the $name" "$shot_name-error" Return

  # The project renamed in the diagram has unsaved changes: the upload asks about them first.
  click_at 246 86
  sleep 0.6
  click_at 246 86
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 20 "Boxes"
  xdotool key Return
  menu o Down Return  # Connect
  for attempt in $(seq 1 "$wait_seconds"); do
    menu o Down Return  # Upload, once the connection is there (until then it is disabled)
    sleep 1
    has_window '^Warning$' && break
    xdotool key Escape
  done
  box_painted '^Warning$' "the question before the upload over the $name" "$shot_name-question" Escape

  # Saved, then saved as the same file: Save As asks before replacing it.
  rm -f "$HOME/boxes.kvt"
  xdotool windowactivate --sync "$main" key ctrl+s
  within has_window '^Save As$' || fail "Ctrl+S opened no file dialog"
  sleep 0.5
  xdotool type --delay 20 "$HOME/boxes.kvt"
  xdotool key Return
  within has_window '^boxes\.kvt - ' || fail "the project was not saved as boxes.kvt"
  menu f Down Down Down Return  # Save as
  within has_window '^Save As$' || fail "Save as opened no file dialog"
  local before
  before="$(visible_windows)"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 20 "$HOME/boxes.kvt"
  xdotool key Return
  popup=""
  within dialog_since "$before" || fail "Save As asked nothing before replacing boxes.kvt"
  box_painted_window "$popup" "Save As's question over the $name" "$shot_name-replace" Escape
  xdotool key Escape
  within no_window_named '^Save As$' || fail "the Save As dialog did not close"
  close_program "boxes over the $name"
}

# The box named $1 is painted (called $2 in a failure, saved as screen $3) and closes with
# the key $4.
box_painted() {
  within has_window "$1" || fail "$2 did not open"
  box_painted_window "$(window_named "$1")" "${@:2}"
}

box_painted_window() {
  local box="$1" what="$2" colours commonest
  # Its first painting, then what it keeps showing: its icon, text and buttons on the dialogs'
  # background (the style's window colour), not one colour nor what lay under it.
  sleep 1
  shot "$3"
  read -r colours commonest < <("$bin/smoke_probe" --colours "$box")
  [ "$colours" -ge 8 ] || fail "$what shows $colours colours: it is not painted"
  [ "$commonest" = efefef ] || fail "$what shows mostly #$commonest, not the dialogs' background: it is not painted"
  xdotool windowactivate --sync "$box" key "$4"
  within window_gone "$box" || fail "$what did not close with $4"
}

# The progress view of a download disables the main window: it is a dialog transient for the
# main window, over its middle, and stays in front of it and keeps the keyboard when the main
# window is activated.
check_progress_in_front() {
  start_program "the progress box"
  menu o Down Return  # Connect
  # Download, once the connection is there (until then the entry is disabled).
  for attempt in $(seq 1 "$wait_seconds"); do
    menu o Up Return
    sleep 1
    has_window '^Progress$' && break
    xdotool key Escape
  done
  has_window '^Progress$' || fail "the download showed no progress box"
  dialog_in_front Progress
  local bx by bw bh mx my mw mh
  read -r bx by bw bh < <(geometry "$dialog_window")
  read -r mx my mw mh < <(geometry "$main")
  local dx=$(((bx + bw / 2) - (mx + mw / 2))) dy=$(((by + bh / 2) - (my + mh / 2)))
  [ "${dx#-}" -le "$(px 2)" ] && [ "${dy#-}" -le "$(px 2)" ] ||
    fail "the progress box is not over the middle of the main window ($dx, $dy off)"
  close_dialog Progress
  close_program "the progress box"
}

# A drop-down of the main window closed by another program: activated again, the main
# window has the keyboard (Ctrl+O opens the file dialog).
check_keyboard_after_drop_down() {
  start_program "the keyboard after a drop-down"
  xdotool windowactivate --sync "$main"
  click_at 120 57  # the Connection tab
  sleep 1
  local before
  popup=""
  before="$(visible_windows)"
  click_at 100 101  # the new link's Source node
  within popup_since "$before" || fail "the Source node drop-down did not open"
  shot keyboard-drop-down
  xdotool windowactivate "$other" 2>/dev/null || true
  within window_gone "$popup" || fail "the drop-down stayed when another program was activated"
  xdotool windowactivate --sync "$main"
  sleep 0.5
  xdotool key ctrl+o
  within has_window '^Open$' || fail "after the drop-down closed, Ctrl+O did nothing in the activated main window"
  shot keyboard-after-drop-down
  xdotool key Escape
  within no_window_named '^Open$' || fail "the file dialog did not close"
  close_program "the keyboard after a drop-down"
}

# Closed maximised, the main window opens maximised at the next start, and restored it goes
# back to the normal rectangle it had: start after start, not a pixel off.
check_maximised_restart() {
  start_program "the maximised close"
  # Placed by the user first, so that the normal rectangle is the user's.
  xdotool windowsize "$main" "$(px 600)" "$(px 400)"
  xdotool windowmove "$main" "$(px 60)" "$(px 50)"
  sleep 1
  local normal restored
  normal="$(geometry "$main")"
  for start in 1 2; do
    wmctrl -i -r "$(hex "$main")" -b add,maximized_vert,maximized_horz
    within maximised "$main" || fail "start $start: the main window was not maximised"
    sleep 0.5
    close_program "maximised start $start"
    start_program "maximised start $((start + 1))"
    within maximised "$main" || fail "start $((start + 1)): the main window closed maximised did not open maximised"
    shot "maximised-$((start + 1))"
    wmctrl -i -r "$(hex "$main")" -b remove,maximized_vert,maximized_horz
    within bash -c "! xprop -id $main _NET_WM_STATE | grep -q MAXIMIZED_VERT" || fail "the main window stayed maximised"
    sleep 1
    restored="$(geometry "$main")"
    [ "$restored" = "$normal" ] || fail "start $((start + 1)): restored at $restored, not at its normal rectangle $normal"
  done
  close_program "the last start"
}

# ---- Modal dialogs; a shrink and grow ----------------------------------------------------------

modal() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL; }

# About and Options are modal for the main window, and the window manager is told so.
check_modal_dialogs() {
  start_program "the modal dialogs"
  local name
  for name in About Options; do
    if [ "$name" = About ]; then menu h a; else menu t Up Return; fi
    within has_window "^$name\$" || fail "$name did not open"
    dialog_window="$(window_named "^$name\$")"
    within modal "$dialog_window" ||
      fail "$name is not modal for the window manager: $(xprop -id "$dialog_window" _NET_WM_STATE)"
    shot "modal-$name"
    close_dialog "$name"
  done
  close_program "the modal dialogs"
}

# The pointer over the other program's window, away from every window of the program: none of
# them hot-tracks or shows a tooltip meanwhile.
pointer_away() {
  local x y w h
  read -r x y w h < <(geometry "$other")
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
}
# The rectangle of what differs between two pictures of a window: "width height left top",
# width 0 when nothing does.
changed_rect() {
  convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@\n' info: 2>/dev/null |
    sed 's/[x+]/ /g'
}

# A click in a modal dialog lands on the control under the pointer: in Options, a click on the
# box of "Continue after an error response" changes that box and nothing else (not the box of
# "Reset the nodes to their defaults first" in the row above it). Closed and opened again, the
# dialog is where it was.
check_modal_click() {
  start_program "the click in a modal dialog"
  menu t Up Return
  within has_window '^Options$' || fail "Options did not open"
  local dialog first again x y w h cx cy before="$HOME/options-before.png" after="$HOME/options-after.png"
  dialog="$(window_named '^Options$')"
  within modal "$dialog" || fail "Options is not modal"
  pointer_away
  sleep 1  # its first painting
  first="$(geometry "$dialog")"
  read -r x y w h <<<"$first"
  import -window "$dialog" "$before"
  # The box of the row "Continue after an error response", in the dialog's logical pixels.
  cx=$(px 337)
  cy=$(px 277)
  xdotool mousemove $((x + cx)) $((y + cy)) click 1
  pointer_away
  sleep 1
  import -window "$dialog" "$after"
  shot modal-click
  local cw ch cl ct
  read -r cw ch cl ct < <(changed_rect "$before" "$after")
  [ "${cw:-0}" -gt 0 ] || fail "a click on the box of \"Continue after an error response\" in Options changed nothing"
  # The box is about 10 logical pixels wide and the rows 24 apart: what changed lies around the
  # point clicked, well inside its row.
  [ "$cl" -ge $((cx - $(px 16))) ] && [ $((cl + cw)) -le $((cx + $(px 16))) ] &&
    [ "$ct" -ge $((cy - $(px 10))) ] && [ $((ct + ch)) -le $((cy + $(px 10))) ] ||
    fail "a click at $cx,$cy in Options changed $cw x $ch pixels at $cl,$ct: not (only) the box under the pointer"
  dialog_window="$dialog"
  close_dialog Options
  menu t Up Return
  within has_window '^Options$' || fail "Options did not open a second time"
  dialog="$(window_named '^Options$')"
  sleep 1
  again="$(geometry "$dialog")"
  [ "$again" = "$first" ] || fail "Options opened at $first, then at $again"
  dialog_window="$dialog"
  close_dialog Options
  close_program "the click in a modal dialog"
}

# The width on the screen of the device page's pane, empty at a start without a project: how
# far its colour reaches leftwards from near the main window's right edge, half-way down.
page_width() {
  local x y w h
  read -r x y w h < <(geometry "$main")
  "$bin/smoke_probe" --run-left "$main" $((w - $(px 12))) $((h / 2))
}
sized() { local x y w h; read -r x y w h < <(geometry "$main"); [ "$w $h" = "$1 $2" ]; }
resized() { local x y w h; read -r x y w h < <(geometry "$main"); [ "$w $h" != "$1 $2" ]; }
page_back() { [ "$(page_width)" -ge $(($1 - $(px 2))) ]; }

# The main window shrunk to 640x480 and grown back: the device page's pane gets its width
# back, and keeps it at the next start (what is saved is the width the user had).
check_shrink_and_grow() {
  start_program "the shrink and grow"
  local wl wt wr wb width height before after x y w h
  read -r wl wt wr wb < <(work_area)
  width=$((wr - wl - $(px 40)))
  height=$((wb - wt - $(px 60)))
  xdotool windowsize "$main" "$width" "$height"
  within sized "$width" "$height" || fail "the main window did not take $width x $height"
  sleep 1
  # The user widens the pane by dragging its bar (just left of the pane's border) leftwards,
  # as far as the diagram keeps its useful width of 150 logical pixels: what a tab on a small
  # screen (at 2x) has no room for.
  local first bar spare drag
  first="$(page_width)"
  read -r x y w h < <(geometry "$main")
  bar=$((w - $(px 12) - first - $(px 3)))
  spare=$(($("$bin/smoke_probe" --run-left "$main" $((bar - $(px 4))) $((h / 2))) - $(px 150)))
  drag=$((spare < $(px 200) ? spare : $(px 200)))
  if [ "$drag" -ge "$(px 50)" ]; then
    xdotool mousemove $((x + bar)) $((y + h / 2)) mousedown 1
    xdotool mousemove_relative -- "-$drag" 0
    xdotool mouseup 1
    sleep 1
    [ "$(page_width)" -ge $((first + drag / 2)) ] ||
      fail "dragging its bar did not widen the device page's pane ($first px, then $(page_width) px)"
  fi
  before="$(page_width)"
  [ "$before" -ge "$(px 150)" ] || fail "the device page's pane is $before px wide before the shrink"
  shot shrink-before
  xdotool windowsize "$main" 640 480
  within resized "$width" "$height" || fail "the main window did not shrink"
  sleep 1
  shot shrink-small
  xdotool windowsize "$main" "$width" "$height"
  within sized "$width" "$height" || fail "the main window did not grow back to $width x $height"
  within page_back "$before" || fail "grown back, the device page's pane is $(page_width) px wide, before $before px"
  shot shrink-grown
  close_program "the shrink and grow"
  start_program "the start after the shrink and grow"
  within page_back "$before" || fail "at the next start, the device page's pane is $(page_width) px wide, before $before px"
  after="$(page_width)"
  shot shrink-restart
  close_program "the start after the shrink and grow"
  echo "the device page's pane: $before px, after a shrink to 640x480 and a grow $after px"
}

# ---- The display -------------------------------------------------------------------------------

# A loaded machine may take its time over the window manager. One that ends at its start is
# started again (three times at most), with what it said.
wm_log="$(mktemp)"
wm_pid=""
starts=0
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }
deadline=$((SECONDS + 60))
until wm_running 2>/dev/null; do
  if [ -z "$wm_pid" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
    [ -n "$wm_pid" ] && echo "$wm ended at its start: $(cat "$wm_log")" >&2
    starts=$((starts + 1))
    [ "$starts" -le 3 ] || fail "$wm would not start"
    "$wm" >"$wm_log" 2>&1 &
    wm_pid=$!
  fi
  [ "$SECONDS" -lt "$deadline" ] || fail "$wm did not start within a minute"
  sleep 0.2
done
rm -f "$wm_log"
xmessage -geometry +10+10 "another program" &
other=""
within bash -c "xdotool search --onlyvisible --classname xmessage >/dev/null" || fail "no window of another program"
other="$(xdotool search --onlyvisible --classname xmessage | head -1)"

for check in ${SMOKE_CHECKS:-first-start}; do
  "check_${check//-/_}"
done
