#!/usr/bin/env bash
# The real-desktop test of the window layer: runs its demo program (platform_ui_desktop_demo)
# on an X server (Xvfb) under a window manager (openbox), drives it with real input through
# xdotool as a user would, and checks the notifications it logs. Screenshots of each step go
# to the output folder beside the program's log.
#
#   scripts/desktop-test.sh BUILD_DIR [OUTPUT_DIR]    (OUTPUT_DIR: BUILD_DIR/desktop-test)
#
# Every wait is bounded; the whole run takes seconds.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [OUTPUT_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-$build/desktop-test}
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$build/tests/platform/ui/platform_ui_desktop_demo

# Outside the X server: build the program, then start again inside a fresh server.
if [ -z "${NZQ_DESKTOP_INNER:-}" ]; then
  for tool in xvfb-run xdotool openbox xprop xwininfo setxkbmap ffmpeg; do
    command -v "$tool" >/dev/null || { echo "desktop-test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  done
  cmake --build "$build" --target platform_ui_desktop_demo >/dev/null
  rm -rf "$out"
  mkdir -p "$out"
  export NZQ_DESKTOP_INNER=1
  exec timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build" "$out"
fi

log=$out/demo.log
errors=$out/demo.stderr
step=0
pids=()

cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
}
trap cleanup EXIT

fail() {
  echo "desktop-test: FAILED: $*" >&2
  echo "---- demo log" >&2
  cat "$log" >&2 || true
  echo "---- demo stderr" >&2
  cat "$errors" >&2 || true
  shot failure || true
  exit 1
}

# Waits until the log has a line matching the pattern (grep -E), at most the given seconds.
wait_for() {
  local pattern=$1 seconds=${2:-5} i
  for ((i = 0; i < seconds * 20; ++i)); do
    grep -qE "^($pattern)\$" "$log" && return 0
    sleep 0.05
  done
  fail "no \"$pattern\" after ${seconds}s"
}

# The number of log lines, to look only at what comes after a step.
mark() { wc -l <"$log"; }
since() { tail -n +"$(($1 + 1))" "$log"; }

shot() {
  step=$((step + 1))
  timeout 10 ffmpeg -loglevel error -y -f x11grab -video_size 1024x768 -i "$DISPLAY" -frames:v 1 \
    "$out/$(printf '%02d' "$step")-$1.png" </dev/null
}

# Numbers of a "rect NAME X Y W H" line.
rect() { grep -E "^rect $1 " "$log" | head -n 1 | cut -d' ' -f3-; }

# Every "label W H CW CH TEXT" line of the log (or of the file given) fits its control.
labels_fit() {
  local file=${1:-$log} n=0 w h cw ch text
  while read -r _ w h cw ch text; do
    n=$((n + 1))
    [ "$w" -le "$cw" ] && [ "$h" -le "$ch" ] || fail "the label \"$text\" takes ${w}x$h in ${cw}x$ch"
  done < <(grep -E '^label ' "$file")
  [ "$n" -gt 0 ] || fail "no labels were logged"
}

# The desktop's text scale: with Xft.dpi at 192 in the X resources the demo runs again; it takes
# a scale of 200 %, its dialog and menu bar are twice the size they are at 96 dpi, and every
# label still fits. (The main run has checked scale 100 % and its labels.)
case_scale_192() {
  local log192=$out/demo-192.log base_w base_h base_menu w h menu
  read -r _ _ _ _ base_w base_h < <(grep -E '^window dialog ' "$log")
  base_menu=$(grep -E '^menu height ' "$log" | cut -d' ' -f3)
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t192\n')"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    LSAN_OPTIONS=suppressions=$root/tests/platform/ui/desktop-lsan.supp:print_suppressions=0 \
    "$demo" --seconds 3 >"$log192" 2>>"$errors" </dev/null &
  local pid=$!
  pids+=("$pid")
  local i
  for ((i = 0; i < 400; ++i)); do
    grep -q '^ready$' "$log192" && break
    sleep 0.05
  done
  grep -q '^ready$' "$log192" || fail "the demo at 192 dpi did not get ready"
  sleep 0.4
  shot dialog-192dpi
  grep -qx 'scale 200' "$log192" || fail "Xft.dpi 192 did not give a scale of 200 %: $(grep '^scale' "$log192")"
  read -r _ _ _ _ w h < <(grep -E '^window dialog ' "$log192")
  menu=$(grep -E '^menu height ' "$log192" | cut -d' ' -f3)
  # Twice the size, give or take the rounding of the font's pixel size.
  [ $((w * 100 / base_w)) -ge 180 ] && [ $((w * 100 / base_w)) -le 210 ] &&
    [ $((h * 100 / base_h)) -ge 180 ] && [ $((h * 100 / base_h)) -le 210 ] ||
    fail "the 192-dpi dialog is ${w}x$h, the 96-dpi one ${base_w}x$base_h"
  [ "$menu" -eq $((2 * base_menu)) ] || fail "the menu bar is $menu pixels high at 192 dpi, $base_menu at 96"
  labels_fit "$log192"
  for ((i = 0; i < 200; ++i)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  wait "$pid" || fail "the demo at 192 dpi ended with status $?"
  xprop -root -remove RESOURCE_MANAGER
}

timeout 5 xdotool version >/dev/null

openbox --sm-disable >"$out/openbox.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 100; ++i)); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"
# A French keyboard: "é" has a key of its own, so typed text comes through a layout other than
# the US one (and xdotool needs no key remapping, which races with the program's keymap).
timeout 5 setxkbmap fr

: >"$log"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
  LSAN_OPTIONS=suppressions=$root/tests/platform/ui/desktop-lsan.supp:print_suppressions=0 \
  "$demo" --seconds 60 >"$log" 2>"$errors" </dev/null &
demo_pid=$!
pids+=("$demo_pid")
wait_for ready 20

dialog=""
for ((i = 0; i < 100; ++i)); do
  dialog=$(xdotool search --onlyvisible --name '^Demo controls$' 2>/dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.05
done
[ -n "$dialog" ] || fail "the dialog is not on the screen"
main=$(xdotool search --name '^Desktop demo$' | head -n 1)

# The desktop keeps the dialog with its owner: transient for the main window.
xprop -id "$dialog" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")" || fail "the dialog is not transient for its owner"
# The client area is what the dialog asked for.
read -r _ _ _ _ dw dh < <(grep -E '^window dialog ' "$log")
xwininfo -id "$dialog" | grep -q "Width: $dw\$" || fail "the dialog's client width is not $dw"
xwininfo -id "$dialog" | grep -q "Height: $dh\$" || fail "the dialog's client height is not $dh"
shot start
grep -qx 'scale 100' "$log" || fail "the scale at 96 dpi is not 100 %: $(grep '^scale' "$log")"
labels_fit

click() { # click WINDOW X Y, in client coordinates of the window
  timeout 5 xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The drop-down list stays open after a click on its button, and the third row picks "Blue".
read -r cx cy cw ch < <(rect combo)
rows=$(grep -E '^combo rows ' "$log" | cut -d' ' -f3)
m=$(mark)
click "$dialog" $((cx + cw - 8)) $((cy + ch / 2))
wait_for 'combo dropdown'
sleep 0.3
shot combo-open
since "$m" | grep -q 'combo selendcancel' && fail "the drop-down list closed as it opened"
click "$dialog" $((cx + cw / 2)) $((cy + ch + 1 + 2 * rows + rows / 2))
wait_for 'combo selchange Blue'
[ "$(since "$m")" = "$(printf 'combo dropdown\ncombo selendok\ncombo closeup\ncombo selchange Blue')" ] ||
  fail "combo notifications: $(since "$m" | tr '\n' ',')"

# Alt+Down opens it from the keyboard; Up and Enter pick the row above.
m=$(mark)
timeout 5 xdotool key alt+Down
wait_for 'combo dropdown'
sleep 0.2
timeout 5 xdotool key Up Return
wait_for 'combo selchange Green'
since "$m" | grep -q 'combo selendcancel' && fail "the drop-down list closed as it opened"
since "$m" | grep -q 'menu mode' && fail "Alt+Down selected the menu bar"

# Typed text keeps its accents and the layout's letters.
read -r ex ey ew eh < <(rect edit)
click "$dialog" $((ex + ew / 2)) $((ey + eh / 2))
timeout 10 xdotool type --delay 30 'héllo'
wait_for 'edit héllo'
shot typed

# The list box's scroll bar scrolls it: two clicks on its down arrow, then one in its track.
read -r lx ly lw lh < <(rect list)
bar=$((lx + lw - 1 - 8))
click "$dialog" "$bar" $((ly + lh - 1 - 8))
wait_for 'list top 1'
click "$dialog" "$bar" $((ly + lh - 1 - 8))
wait_for 'list top 2'
m=$(mark)
click "$dialog" "$bar" $((ly + lh - 1 - 24))
wait_for 'list top ([3-9]|[1-9][0-9])'
shot list-scrolled

# Escape ends the modeless dialog: it leaves the screen.
click "$dialog" $((ex + ew / 2)) $((ey + eh / 2))
timeout 5 xdotool key Escape
wait_for 'dialog hidden'
for ((i = 0; i < 40; ++i)); do
  xwininfo -id "$dialog" | grep -q IsUnMapped && break
  sleep 0.05
done
xwininfo -id "$dialog" | grep -q IsUnMapped || fail "the dialog is still on the screen"
shot dialog-hidden

# Alt alone selects the menu bar; Right and Down open "View" with its first row selected, Down
# and Enter choose "Details", which shows the dialog again.
m=$(mark)
timeout 5 xdotool key alt
wait_for 'menu mode'
shot menu-bar-selected
timeout 5 xdotool key Right Down
wait_for 'menu open 1'
sleep 0.2
shot menu-open
timeout 5 xdotool key Down Return
wait_for 'command 1102'
wait_for 'dialog shown'
[ "$(since "$m")" = "$(printf 'menu mode\nmenu open 1\nmenu closed\ncommand 1102\ndialog shown')" ] ||
  fail "menu notifications: $(since "$m" | tr '\n' ',')"
sleep 0.4
shot dialog-shown-again

# Alt and a mnemonic open "File", whose "x" mnemonic chooses Exit: the program ends.
click "$main" 200 200
timeout 5 xdotool key alt+f
wait_for 'menu open 0'
timeout 5 xdotool key x
wait_for 'command 1002'
wait_for exit
for ((i = 0; i < 200; ++i)); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$demo_pid" 2>/dev/null && fail "the demo did not end"
status=0
wait "$demo_pid" || status=$?
[ "$status" -eq 0 ] || fail "the demo ended with status $status"
case_scale_192
# Nothing on standard error: no sanitizer report, no noise from the backend.
[ ! -s "$errors" ] || fail "the demo wrote to standard error"
echo "desktop-test: passed ($step screenshots in $out)"
