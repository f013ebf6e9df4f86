# Sourced by the smoke scripts: a virtual X display of their own. start_display starts Xvfb on
# the first display number from SMOKE_FIRST_DISPLAY (20 unless set) that no X server holds (no
# socket /tmp/.X11-unix/X<n>, no lock /tmp/.X<n>-lock; a server started meanwhile by someone
# else makes Xvfb give up, and the next number is tried), waits until it answers, and points
# DISPLAY at it; stop_display ends it. Every wait has a deadline.
#
#   start_display 1280x1024x24; ...; stop_display

display_pid=""

display_held() { [ -e "/tmp/.X11-unix/X$1" ] || [ -e "/tmp/.X$1-lock" ]; }

start_display() {
  local screen="$1" n="${SMOKE_FIRST_DISPLAY:-20}" last deadline log
  last=$((n + 200))
  log="$(mktemp)"
  for (( ; n < last; n++)); do
    display_held "$n" && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset >"$log" 2>&1 &
    display_pid=$!
    deadline=$((SECONDS + 30))
    while kill -0 "$display_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      # Ours when the lock names our server and the display answers.
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$display_pid" ] &&
         DISPLAY=":$n" xprop -root >/dev/null 2>&1; then
        export DISPLAY=":$n"
        rm -f "$log"
        return 0
      fi
      sleep 0.1
    done
    # Another server took the number first (or this one did not answer in time).
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
    display_pid=""
  done
  echo "no free X display from ${SMOKE_FIRST_DISPLAY:-20} on; Xvfb said:" >&2
  cat "$log" >&2
  rm -f "$log"
  return 1
}

stop_display() {
  [ -n "$display_pid" ] || return 0
  kill "$display_pid" 2>/dev/null || true
  wait "$display_pid" 2>/dev/null || true
  display_pid=""
}
