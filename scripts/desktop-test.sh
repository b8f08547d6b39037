#!/usr/bin/env bash
# The real-desktop test of the window layer: runs its demo program (platform_ui_desktop_demo)
# on an X server (Xvfb) under a window manager (openbox), drives it with real input through
# xdotool as a user would, and checks the notifications it logs; then runs the program itself
# (nzqcreator, GL through Mesa): opened with a show from the command line, recording from a
# simulated DSP (dsp_simulator, loopback only), sized by a parameter file, and its playback window
# over full screen while the machine is busy. Screenshots of each step go to the output folder
# beside the programs' logs.
#
#   scripts/desktop-test.sh BUILD_DIR [OUTPUT_DIR]    (OUTPUT_DIR: BUILD_DIR/desktop-test)
#
# Every wait is bounded; the whole run takes one to two minutes on an idle machine and up to about
# five where every core is busy. The bound on the whole run is only a last guard against a wait
# that was not bounded.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [OUTPUT_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-$build/desktop-test}
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$build/tests/platform/ui/platform_ui_desktop_demo
program=$build/app/nzqcreator
simulator=$build/tests/net/dsp_simulator
show_check=$build/tests/showfile/show_check

# Outside the X server: build the program, then start again inside a fresh server.
if [ -z "${NZQ_DESKTOP_INNER:-}" ]; then
  for tool in xvfb-run xdotool openbox xprop xwininfo setxkbmap ffmpeg unshare ip; do
    command -v "$tool" >/dev/null || { echo "desktop-test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  done
  cmake --build "$build" --target platform_ui_desktop_demo nzqcreator dsp_simulator show_check >/dev/null
  rm -rf "$out"
  mkdir -p "$out"
  export NZQ_DESKTOP_INNER=1
  exec timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build" "$out"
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

# How long, in seconds of real time, a wait for the desktop or a program gives up after. A
# sanitized build on a machine whose every core is busy answers many times slower than on an idle
# one; a wait that is met ends at once, so only a failure takes this long.
patience=30

# The moment (milliseconds of real time) the given seconds from now, and whether it is still ahead.
deadline_in() { echo $((${EPOCHREALTIME//[.,]/} / 1000 + $1 * 1000)); }
before() { ((${EPOCHREALTIME//[.,]/} / 1000 < $1)); }

# Waits until the log has a line matching the pattern (grep -E), at most the given seconds.
wait_for() {
  local pattern=$1 seconds=${2:-$patience} end
  end=$(deadline_in "$seconds")
  while before "$end"; do
    grep -qE "^($pattern)\$" "$log" && return 0
    sleep 0.05
  done
  fail "no \"$pattern\" after ${seconds}s"
}

program_pid="" # the nzqcreator under test, once one runs

# Waits (bounded) until a visible window's name matches the pattern (xdotool's regular
# expression) and prints its id; fails with the message when none comes, or at once when the
# program under test (program_pid, when set) has ended.
wait_window() {
  local pattern=$1 what=$2 id="" end
  end=$(deadline_in "$patience")
  while before "$end"; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    if [ -n "$program_pid" ]; then
      kill -0 "$program_pid" 2>/dev/null || fail "nzqcreator ended: $(head -c 2000 "$program_stderr")"
    fi
    sleep 0.05
  done
  fail "$what is not on the screen"
}

# Waits (bounded) until no visible window's name matches the pattern.
wait_no_window() {
  local end
  end=$(deadline_in "$patience")
  while before "$end"; do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "$2 is still on the screen"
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

# On a busy machine the server may take connections a moment after xvfb-run starts the script,
# and a window manager that found no display ends at once: wait for the display, and start the
# window manager again should it end before it has taken the screen.
for ((i = 0; i < 200; ++i)); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.05
done
openbox_pid=""
for ((i = 0; i < 200; ++i)); do
  if [ -z "$openbox_pid" ] || ! kill -0 "$openbox_pid" 2>/dev/null; then
    openbox --sm-disable >>"$out/openbox.log" 2>&1 &
    openbox_pid=$!
    pids+=("$openbox_pid")
  fi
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
  "$demo" --seconds 90 >"$log" 2>"$errors" </dev/null &
demo_pid=$!
pids+=("$demo_pid")
wait_for ready

dialog=$(wait_window '^Demo controls$' "the dialog")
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

# Waits until the window manager has left the window where it is (the same place on two readings
# a tenth of a second apart): a window it has just shown or given back its size may still be
# moving, and a click meant for it would land beside its target. Fails, naming the window, when it
# does not stand still within the patience.
settled_place() {
  local place last="" end name
  end=$(deadline_in "$patience")
  while before "$end"; do
    place=$(xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Absolute upper-left [XY]: *//p' | tr '\n' ' ')
    [ -n "$place" ] && [ "$place" = "$last" ] && return 0
    last=$place
    sleep 0.1
  done
  name=$(xdotool getwindowname "$1" 2>/dev/null || true)
  last=${last% }
  fail "the window \"${name:-$1}\" did not stand still within ${patience}s (last at ${last:-nowhere})"
}

click() { # click WINDOW X Y, in client coordinates of the window
  settled_place "$1"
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

# Alt+Down with the pointer resting where the list drops, over its first row: the desktop reports
# the pointer as the list appears under it, yet the list keeps Green, and Return changes nothing.
timeout 5 xdotool mousemove --window "$dialog" $((cx + cw / 2)) $((cy + ch + 1 + rows / 2))
sleep 0.3
m=$(mark)
timeout 5 xdotool key alt+Down
sleep 0.3
timeout 5 xdotool key Return
for ((i = 0; i < 200; ++i)); do
  since "$m" | grep -q '^combo closeup$' && break
  sleep 0.05
done
[ "$(since "$m")" = "$(printf 'combo dropdown\ncombo selendok\ncombo closeup')" ] ||
  fail "the list opened under a resting pointer: $(since "$m" | tr '\n' ',')"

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


# ---- Window states, raising and focus: helpers and cases.

# Waits until a line after the given mark matches the pattern (grep -E), at most the given seconds.
wait_since() {
  local from=$1 pattern=$2 seconds=${3:-$patience} end
  end=$(deadline_in "$seconds")
  while before "$end"; do
    grep -qE "^($pattern)\$" <<<"$(since "$from")" && return 0
    sleep 0.05
  done
  fail "no \"$pattern\" after ${seconds}s"
}

# Runs an xdotool command (bounded), marking the log first: "act ARGS..." then "wait_since \"$m\"".
act() {
  m=$(mark)
  timeout 5 xdotool "$@"
}

# The hexadecimal id xprop shows of a window id xdotool gives.
xid() { printf '0x%x' "$1"; }

# Waits (bounded) until the desktop's active window is the given one.
wait_active() {
  local end
  end=$(deadline_in "$patience")
  while before "$end"; do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "$2 is not the active window (active: $(xdotool getactivewindow 2>/dev/null || echo none))"
}

# True when window A is above window B in the desktop's stacking order.
above() {
  local order a b
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  a=$(echo "$order" | tr ' ' '\n' | grep -n -x "$(xid "$1")" | cut -d: -f1)
  b=$(echo "$order" | tr ' ' '\n' | grep -n -x "$(xid "$2")" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}

# The actions the window manager offers for a window, as words (RESIZE, MAXIMIZE_HORZ, ...).
actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -o '_NET_WM_ACTION_[A-Z_]*' | sed 's/_NET_WM_ACTION_//'; }

# Each wanted action ("+NAME") is offered and each refused one ("-NAME") is not.
check_actions() {
  local window=$1 name=$2 have want
  shift 2
  have=$(actions "$window")
  for want in "$@"; do
    if [ "${want:0:1}" = "+" ]; then
      grep -qx "${want:1}" <<<"$have" || fail "the desktop does not offer ${want:1} for $name ($(echo $have))"
    else
      grep -qx "${want:1}" <<<"$have" && fail "the desktop offers ${want:1} for $name ($(echo $have))"
    fi
  done
  return 0
}

# The functions (a bit mask) a window's Motif hints allow.
motif_functions() { printf '%d\n' "$(xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //' | cut -d, -f2 | tr -d ' ')"; }

# The frame's decorations follow the window's style: the fixed-size dialog (caption, system
# menu, no sizing border, no boxes) can be neither resized nor maximised, and its hints allow
# no minimising either (some window managers keep their minimise and close buttons whatever a
# window asks); the main window (overlapped) can be all of these.
case_decorations() {
  check_actions "$dialog" "the dialog" +MOVE +CLOSE -RESIZE -MAXIMIZE_HORZ -MAXIMIZE_VERT
  [ "$(motif_functions "$dialog")" -eq $((4 | 32)) ] || fail "the dialog's hints allow more than moving and closing: $(xprop -id "$dialog" _MOTIF_WM_HINTS)"
  check_actions "$main" "the main window" +MOVE +CLOSE +RESIZE +MAXIMIZE_HORZ +MINIMIZE
}

# The desktop's maximise (a double-click on the title bar), minimise and restore reach the
# program as its window states, and the placement keeps the restored rectangle.
case_window_states() {
  local m x y w h
  w=$(xwininfo -id "$main" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$main" | sed -n 's/.*Height: *//p')
  x=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
  click "$main" 400 300
  wait_active "$main" "the main window"
  m=$(mark)
  # The title bar is above the window's own area.
  act mousemove $((x + 150)) $((y - 8)) click --repeat 2 --delay 60 1
  wait_since "$m" 'main size maximized [0-9]+ [0-9]+'
  grep -q _NET_WM_STATE_MAXIMIZED_HORZ <<<"$(xprop -id "$main" _NET_WM_STATE)" || fail "the desktop did not maximise the main window"
  sleep 0.3
  shot maximized
  grep -q '^main size restored' <<<"$(since "$m")" && fail "the maximised window was told it is restored"
  act windowminimize "$main"
  wait_since "$m" 'main size minimized [0-9]+ [0-9]+'
  sleep 0.2
  shot minimized
  m=$(mark)
  act windowactivate "$main"
  wait_since "$m" 'main size maximized [0-9]+ [0-9]+'
  sleep 0.3
  shot restored-maximized
  # A double-click on the maximised window's title bar restores the size it had before.
  m=$(mark)
  act mousemove 300 8 click --repeat 2 --delay 60 1
  wait_since "$m" 'main size restored [0-9]+ [0-9]+'
  sleep 0.2
  [ "$(xwininfo -id "$main" | sed -n 's/.*Width: *//p') $(xwininfo -id "$main" | sed -n 's/.*Height: *//p')" = "$w $h" ] ||
    fail "the restored size is not the earlier $w x $h: $(xwininfo -id "$main" | grep -E 'Width|Height' | tr '\n' ' ')"
  grep -q '^main size maximized' <<<"$(since "$m")" && fail "the restored window was told it is maximised"
  sleep 0.3
  shot restored
}

# Full screen (no caption, maximised over the monitor), then E five times: the owned tool window
# (no system menu, like the playback window) comes above the full-screen window each time it
# shows and takes the keys.
case_raise_over_full_screen() {
  local tool i
  click "$main" 400 300
  wait_active "$main" "the main window"
  act key g
  wait_since "$m" 'main size maximized 1024 [0-9]+'
  sleep 0.3
  grep -q 'Width: 1024$' <<<"$(xwininfo -id "$main")" && grep -q 'Height: 768$' <<<"$(xwininfo -id "$main")" ||
    fail "the full-screen window does not cover the screen"
  for ((i = 1; i <= 5; ++i)); do
    act key e
    if ((i % 2)); then
      wait_since "$m" 'tool shown'
      tool=$(xdotool search --onlyvisible --name '^Demo tool$' | head -n 1)
      [ -n "$tool" ] || fail "the tool window is not on the screen"
      wait_active "$tool" "the tool window"
      above "$tool" "$main" || fail "the tool window is below the full-screen window"
      [ $i -eq 1 ] && { sleep 0.2; shot tool-over-full-screen; }
      m=$(mark)
      act key k
      wait_since "$m" 'tool key 75'
      # Back to the full-screen window, whose E hides the tool window.
      act windowactivate "$main"
      wait_active "$main" "the main window"
    else
      wait_since "$m" 'tool hidden'
    fi
    sleep 0.1
  done
  check_actions "$tool" "the tool window" +MOVE -RESIZE -MAXIMIZE_HORZ
  # Without a system menu there is no close box either.
  [ "$(motif_functions "$tool")" -eq 4 ] || fail "the tool window's hints allow more than moving: $(xprop -id "$tool" _MOTIF_WM_HINTS)"
  act windowactivate "$main"
  wait_active "$main" "the main window"
  act key e
  wait_since "$m" 'tool hidden'
  act key g
  wait_since "$m" 'main size restored [0-9]+ [0-9]+'
  sleep 0.3
  shot windowed-again
}

# The status window opens over the minimised main window (as a recording does); its Abort
# destroys it and restores the main window, whose keys work at once.
case_focus_after_abort() {
  local m sx sy ax ay aw ah
  click "$main" 400 300
  wait_active "$main" "the main window"
  m=$(mark)
  act key r
  wait_since "$m" 'status shown'
  read -r _ _ sx sy _ _ < <(since "$m" | grep -E '^window status ')
  read -r ax ay aw ah < <(since "$m" | grep -E '^rect abort ' | cut -d' ' -f3-)
  sleep 0.2
  shot status
  act mousemove $((sx + ax + aw / 2)) $((sy + ay + ah / 2)) click 1
  wait_since "$m" 'status destroyed'
  wait_active "$main" "the main window"
  m=$(mark)
  act key k
  wait_since "$m" 'main key 75'
}

# Browse in the dialog opens the file dialog above it; once it is closed, the first click on
# Save (in the dialog, now inactive) acts.
case_browse_and_first_click() {
  local bx by bw bh sx sy sw sh files m
  read -r _ _ dx dy _ _ < <(grep -E '^window dialog ' "$log")
  read -r bx by bw bh < <(rect browse)
  read -r sx sy sw sh < <(rect save)
  m=$(mark)
  click "$dialog" $((bx + bw / 2)) $((by + bh / 2))
  wait_since "$m" 'browse open'
  files=$(wait_window '^Demo browse$' "the file dialog")
  wait_active "$files" "the file dialog"
  above "$files" "$dialog" || fail "the file dialog is below the dialog that opened it"
  sleep 0.3
  shot browse-over-dialog
  act key Escape
  wait_since "$m" 'browse closed 0'
  sleep 0.2
  m=$(mark)
  click "$dialog" $((sx + sw / 2)) $((sy + sh / 2))
  wait_since "$m" 'save clicked'
  # Again from another active window: a click that activates the dialog acts as well.
  click "$main" 400 300
  wait_active "$main" "the main window"
  click "$dialog" $((sx + sw / 2)) $((sy + sh / 2))
  for ((i = 0; i < 40; ++i)); do
    [ "$(since "$m" | grep -c '^save clicked$')" -ge 2 ] && break
    sleep 0.05
  done
  [ "$(since "$m" | grep -c '^save clicked$')" -ge 2 ] || fail "the click that activated the dialog was lost"
}


# The main window ends maximised: its placement says so, with the rectangle it had before.
case_maximize_before_exit() {
  local x y
  x=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
  click "$main" 400 300
  wait_active "$main" "the main window"
  act mousemove $((x + 150)) $((y - 8)) click --repeat 2 --delay 60 1
  wait_since "$m" 'main size maximized [0-9]+ [0-9]+'
}

# Another run of the demo, with more arguments; sets demo_pid and waits until it is ready.
start_demo() {
  : >"$log"
  : >"$errors"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    LSAN_OPTIONS=suppressions=$root/tests/platform/ui/desktop-lsan.supp:print_suppressions=0 \
    "$demo" "$@" >"$log" 2>"$errors" </dev/null &
  demo_pid=$!
  pids+=("$demo_pid")
  wait_for ready
  main=$(xdotool search --name '^Desktop demo$' | head -n 1)
}

# The demo ends (bounded) with status 0 and nothing on standard error (no sanitizer report,
# no noise from the backend).
end_demo() {
  local i status=0
  wait_for exit
  for ((i = 0; i < 200; ++i)); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$demo_pid" 2>/dev/null && fail "the demo did not end"
  wait "$demo_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the demo ended with status $status"
  [ ! -s "$errors" ] || fail "the demo wrote to standard error"
  return 0
}

# Started again with the placement the last run ended with, the main window comes back
# maximised; restored, it has its earlier rectangle. The desktop's close ends it.
case_restart_maximized() {
  local placement
  placement=$(grep -E '^placement ' "$log" | tail -n 1 | cut -d' ' -f2-)
  [ "${placement%% *}" = 1 ] || fail "the placement of the maximised window says: $placement"
  read -r _ left top right bottom <<<"$placement"
  start_demo --seconds 20 --placement $placement
  wait_for 'main size maximized [0-9]+ [0-9]+'
  grep -q _NET_WM_STATE_MAXIMIZED_HORZ <<<"$(xprop -id "$main" _NET_WM_STATE)" || fail "the main window did not start maximised"
  sleep 0.3
  shot restarted-maximized
  act mousemove 300 8 click --repeat 2 --delay 60 1
  wait_since "$m" 'main size restored [0-9]+ [0-9]+'
  # The window manager may take a while to put it there on a busy machine.
  local i geometry
  for ((i = 0; i < 40; ++i)); do
    geometry=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left [XY]: *//p;s/.*Width: *//p;s/.*Height: *//p' |
      tr '\n' ' ')
    [ "$geometry" = "$left $top $((right - left)) $((bottom - top)) " ] && break
    sleep 0.1
  done
  [ "$geometry" = "$left $top $((right - left)) $((bottom - top)) " ] ||
    fail "restored, the main window is not at $left $top $right $bottom: $(xwininfo -id "$main" | grep -E 'Absolute|Width|Height' | tr '\n' ' ')"
  shot restarted-restored
  act key alt+F4
  wait_since "$m" 'placement 0 [-0-9]+ [-0-9]+ [0-9]+ [0-9]+'
  end_demo
}

# Without a window manager, Alt and a mnemonic open "File" and it stays open (the keyboard
# handed back to the main window is not a new Alt press); "x" then chooses Exit.
case_menu_without_window_manager() {
  kill "$openbox_pid" 2>/dev/null || true
  wait "$openbox_pid" 2>/dev/null || true
  for ((i = 0; i < 100; ++i)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || break
    sleep 0.05
  done
  start_demo --seconds 20
  sleep 0.3
  act mousemove --window "$main" 400 300 click 1
  sleep 0.2
  # Alt is still held while the pop-up opens and the keyboard comes back, as a person types it.
  act keydown alt key f
  wait_since "$m" 'menu open 0'
  sleep 0.3
  timeout 5 xdotool keyup alt # keeps the mark: the check below covers the press too
  sleep 0.5
  grep -q '^menu closed$' <<<"$(since "$m")" && fail "the menu closed by itself: $(since "$m" | tr '\n' ',')"
  shot menu-without-window-manager
  act key x
  wait_since "$m" 'command 1002'
  end_demo
}

# ---- The program itself (nzqcreator): helpers and cases. Each run has a home of its own.

program_stderr=""
program_environment=()

# The program's caption as the desktop shows it (UTF-8).
caption_of() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

# What the compression passes of Record and Convert tell on the console (grep -E).
compress_console=' *|SortFile\.\.\.|Was sorted!|Making streamable\.\.\.| [0-9]+:[0-9]{2}:[0-9]{2},[0-9]{2} .*'

# What the completion of a killed recording at the start tells on the console (grep -E); a
# recording of several DSPs has their records one after another, not sorted by slot.
completion_console="$compress_console|(Removing duplicates|Compression Pass [0-9]+) .*"
completion_console+='|Was not sorted! \(should not happen unless just recorded\.\.\.\)'

# What LeakSanitizer prints when its tracer crashes (grep -E).
lsan_tracer_crash='^(Tracer caught signal [0-9]+: .*|==[0-9]+==LeakSanitizer has encountered a fatal error\.|==[0-9]+==HINT: .*)$'

# Alt+F4 on the active window ends the program (bounded) with status 0 and nothing on standard
# error (no sanitizer report; the leak check knows the GL driver's and the session bus's own)
# but lines that match the pattern given, if any (grep -E; lines end at carriage returns too).
close_program() {
  local allowed=${1:-} i status=0
  timeout 5 xdotool key alt+F4
  for ((i = 0; i < 300; ++i)); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$program_pid" 2>/dev/null && fail "nzqcreator did not end after Alt+F4"
  wait "$program_pid" || status=$?
  # Now and then LeakSanitizer's own tracer, which stops the threads for the check at exit,
  # crashes (signal 11 inside it) and aborts the process: no check ran and nothing was found.
  # That run counts as a clean exit, said on the log, and its lines are taken off the errors.
  if [ "$status" -eq 134 ] && grep -q '^Tracer caught signal' "$program_stderr" &&
    ! grep -qE 'ERROR: (LeakSanitizer|AddressSanitizer)|runtime error' "$program_stderr"; then
    echo "desktop-test: note: the leak checker's tracer crashed at nzqcreator's exit; its check did not run" >&2
    grep -vE "$lsan_tracer_crash" "$program_stderr" >"$program_stderr.rest" || true
    mv "$program_stderr.rest" "$program_stderr"
    status=0
  fi
  [ "$status" -eq 0 ] || fail "nzqcreator ended with status $status: $(head -c 2000 "$program_stderr")"
  if [ -n "$allowed" ]; then
    [ -z "$(tr '\r' '\n' <"$program_stderr" | grep -vxE "$allowed")" ] ||
      fail "nzqcreator wrote to standard error: $(tr '\r' '\n' <"$program_stderr" | grep -vxE "$allowed" | head -c 2000)"
  else
    [ ! -s "$program_stderr" ] || fail "nzqcreator wrote to standard error: $(head -c 2000 "$program_stderr")"
  fi
  program_pid=""
}

# Waits until the frame's caption is the given one; fails with what did not open otherwise.
wait_caption() {
  local frame=$1 expected=$2 what=$3 caption="" i
  for ((i = 0; i < 200; ++i)); do
    caption=$(caption_of "$frame")
    [ "$caption" = "$expected" ] && return
    sleep 0.05
  done
  fail "$what did not open; the caption is \"$caption\""
}

# The environment of a run with the given home (program_environment, for env): its settings
# there, UTF-8 names.
program_env() {
  local home=$1
  cat "$root/tests/platform/ui/desktop-lsan.supp" "$root/tests/platform/gl/lsan.supp" >"$out/nzqcreator-lsan.supp"
  program_environment=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" LC_ALL=C.UTF-8
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    LSAN_OPTIONS="suppressions=$out/nzqcreator-lsan.supp:print_suppressions=0"
    LP_NUM_THREADS=0) # the software GL driver's threads can crash the leak checker at exit
}

# Starts nzqcreator with the given home and arguments, in a network of its own without even
# loopback (whatever it might send reaches no one); its logs are named after the given word.
start_program() {
  local home=$1 name=$2
  shift 2
  program_stderr=$out/nzqcreator-$name.stderr
  program_env "$home"
  env "${program_environment[@]}" unshare -rn "$program" "$@" >"$out/nzqcreator-$name.log" 2>"$program_stderr" </dev/null &
  program_pid=$!
  pids+=("$program_pid")
}

# Started as a file manager's "Open with" starts it: the show's path, with letters outside
# ASCII, as one UTF-8 argument. The show opens (its name in the caption, every letter as it is:
# the dash and the Japanese letter are in no character set of the C locale the program runs in)
# and no error box comes up. The show is a small one the program's own writer made (a fuzzing seed: its first byte is
# the fuzzer's control byte).
case_show_name_on_command_line() {
  local home=$out/home-show show frame caption="" i
  mkdir -p "$home/Shows"
  show="$home/Shows/Schöne Show – 夜.nzq"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$show"
  start_program "$home" show "$show"
  frame=$(wait_window '^Nzq Creator' "the main window")
  for ((i = 0; i < 200; ++i)); do
    xdotool search --onlyvisible --name 'failed!$' >/dev/null 2>&1 &&
      fail "an error box came up: $(xdotool search --onlyvisible --name 'failed!$' getwindowname)"
    caption=$(caption_of "$frame")
    [ "$caption" = "Nzq Creator - Schöne Show – 夜.nzq" ] && break
    sleep 0.05
  done
  [ "$caption" = "Nzq Creator - Schöne Show – 夜.nzq" ] || fail "the show did not open; the caption is \"$caption\""
  # An error box would come up after the file was read; give it a moment.
  sleep 0.5
  xdotool search --onlyvisible --name 'failed!$' >/dev/null 2>&1 &&
    fail "an error box came up: $(xdotool search --onlyvisible --name 'failed!$' getwindowname)"
  shot show-name-on-command-line
  timeout 5 xdotool windowactivate --sync "$frame"
  close_program
}

# A folder with "café.nzq", "фон.nzq" and "шоу.nzq", two names that differ only in letters the
# program's character set lacks; "фон.nzq" is no show at all. "шоу.nzq" given on the command
# line, and then picked as the last row of the Open dialog, opens itself (no error box; the
# caption names it) and never its sibling.
case_names_outside_the_character_set() {
  local home=$out/home-names frame files caption="" i
  mkdir -p "$home/Shows"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$home/Shows/café.nzq"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$home/Shows/шоу.nzq"
  echo "not a show" >"$home/Shows/фон.nzq"
  program_stderr=$out/nzqcreator-names.stderr
  program_env "$home"
  env "${program_environment[@]}" unshare -rn sh -c 'cd "$1" && exec "$0" "шоу.nzq"' "$program" "$home/Shows" \
    >"$out/nzqcreator-names.log" 2>"$program_stderr" </dev/null &
  program_pid=$!
  pids+=("$program_pid")
  frame=$(wait_window '^Nzq Creator' "the main window")
  expect_show() {
    for ((i = 0; i < 200; ++i)); do
      caption=$(caption_of "$frame")
      [ "$caption" = "Nzq Creator - шоу.nzq" ] && break
      sleep 0.05
    done
    sleep 0.5 # an error box would come up after the file was read
    xdotool search --onlyvisible --name 'failed!$' >/dev/null 2>&1 && fail "$1 opened the wrong file: an error box came up"
    [ "$caption" = "Nzq Creator - шоу.nzq" ] || fail "$1 did not open шоу.nzq; the caption is \"$caption\""
  }
  expect_show "the command line"
  shot names-command-line
  # Ctrl+O; a click on the list's last row ([..], café.nzq, фон.nzq, шоу.nzq; the list starts
  # at 7 x 24 dialog units, rows 15 pixels apart) puts its name in the box, Enter opens it.
  timeout 5 xdotool windowactivate --sync "$frame" key ctrl+o
  files=$(wait_window '^Open$' "the Open dialog")
  wait_active "$files" "the Open dialog"
  click "$files" 40 92
  sleep 0.3
  shot names-open-dialog
  timeout 5 xdotool key Return
  wait_no_window '^Open$' "the Open dialog"
  expect_show "the Open dialog"
  shot names-open-dialog-chosen
  timeout 5 xdotool windowactivate --sync "$frame"
  close_program
}

# Write AVI of a show in a folder named in Cyrillic, in a home named in Cyrillic too: Alt+A opens
# the Save AVI window with the destination beside the show; Save writes the video there (the
# window says "Done.", no failure box), a file players open, and nothing else is left in the folder.
case_write_avi_into_a_cyrillic_folder() {
  local home=$out/Иван folder frame dialog i streams
  folder=$home/Видео
  mkdir -p "$folder"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$folder/clip.nzq"
  start_program "$home" write-avi "$folder/clip.nzq"
  frame=$(wait_window '^Nzq Creator - clip.nzq$' "the main window with the show")
  timeout 5 xdotool windowactivate --sync "$frame" key alt+a
  dialog=$(wait_window '^Save AVI$' "the Save AVI window")
  wait_active "$dialog" "the Save AVI window"
  shot write-avi-cyrillic-folder
  timeout 5 xdotool key Return
  for ((i = 0; i < 300; ++i)); do
    xdotool search --onlyvisible --name '^Write AVI$' 2>/dev/null | grep -qvx "$dialog" &&
      fail "Write AVI into $folder failed: a failure box came up"
    [ -s "$folder/clip.avi" ] && [ "$(xdotool getwindowname "$dialog" 2>/dev/null)" = "Save AVI" ] && break
    sleep 0.05
  done
  [ -s "$folder/clip.avi" ] || fail "Write AVI wrote nothing into $folder: $(ls -A "$folder" | tr '\n' ' ')"
  sleep 0.3
  shot write-avi-cyrillic-folder-done
  streams=$(timeout 10 ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$folder/clip.avi" </dev/null)
  [ "$streams" = "video" ] || fail "the video written is not one players open (streams: \"$streams\")"
  [ "$(ls -A "$folder" | tr '\n' ' ')" = "clip.avi clip.nzq " ] || fail "left in $folder: $(ls -A "$folder" | tr '\n' ' ')"
  timeout 5 xdotool key Escape
  wait_no_window '^Save AVI$' "the Save AVI window"
  timeout 5 xdotool windowactivate --sync "$frame"
  close_program
}

# Convert of a show in a folder named "Škoda" (a letter the DSP character set lacks), as a user
# does it and by the keyboard alone: Alt+C opens the Convert window on the show; eleven presses
# of Tab from the first control pass the Quality and Fps combo boxes (whose edits hold the focus)
# and reach Save; Space on it asks where to write (the show itself is there), which no other
# button of the window does, and a name typed there puts the converted show beside it, where the
# player opens it. No failure box comes up and nothing else is left in the folder.
case_convert_into_a_folder_named_skoda_by_keyboard() {
  local home=$out/home-convert folder frame dialog files i
  folder=$home/Škoda
  mkdir -p "$folder"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$folder/clip.nzq"
  start_program "$home" convert "$folder/clip.nzq"
  frame=$(wait_window '^Nzq Creator - clip.nzq$' "the main window with the show")
  timeout 5 xdotool windowactivate --sync "$frame" key alt+c
  dialog=$(wait_window '^Convert Nzq File$' "the Convert window")
  wait_active "$dialog" "the Convert window"
  shot convert-skoda
  timeout 5 xdotool key --delay 20 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
  sleep 0.2
  shot convert-tab-to-save
  timeout 5 xdotool key space
  files=$(wait_window '^Specify Destination$' "the destination question of Save (Tab did not reach Save)")
  wait_active "$files" "the Specify Destination dialog"
  timeout 5 xdotool key ctrl+a
  timeout 10 xdotool type --delay 30 conv1.nzq
  timeout 5 xdotool key Return
  for ((i = 0; i < 300; ++i)); do
    xdotool search --onlyvisible --name '^Convert Nzq$' >/dev/null 2>&1 &&
      fail "Convert into $folder failed: a failure box came up"
    [ "$(caption_of "$frame")" = "Nzq Creator - conv1.nzq" ] && break
    sleep 0.05
  done
  [ "$(caption_of "$frame")" = "Nzq Creator - conv1.nzq" ] ||
    fail "the converted show did not open; the caption is \"$(caption_of "$frame")\""
  [ "$(ls -A "$folder" | tr '\n' ' ')" = "clip.nzq conv1.nzq " ] || fail "in $folder: $(ls -A "$folder" | tr '\n' ' ')"
  shot convert-skoda-done
  timeout 5 xdotool windowactivate --sync "$dialog" key alt+c
  wait_no_window '^Convert Nzq File$' "the Convert window"
  timeout 5 xdotool windowactivate --sync "$frame"
  close_program "$compress_console"
}

# The program's pop-up menu windows on the screen (override-redirect windows of its process).
program_menu() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
      echo "$id"
    fi
  done
}

# Pixels of the highlight (51, 153, 255) in a part of the screen: X Y W H.
highlight_pixels() {
  timeout 10 ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 -f rawvideo -pix_fmt rgb24 - \
    </dev/null | od -An -v -tx1 -w3 | grep -c '^ 33 99 ff$' || true
}

# Pop-ups opened by the keyboard under a pointer at rest, at the text scale given (1 or 2; 2 is
# 192 dpi). The pointer rests where the File menu opens, over Exit, its last row: Alt+F opens the
# menu under it with its first item highlighted (the desktop reports the pointer as the menu
# appears), and Return opens the Open dialog; the program runs on. Then the Save AVI window's
# frame-rate list, opened by Alt+Down, shows its 25 highlighted.
case_keyboard_pop_ups_under_a_resting_pointer() {
  local scale=$1 home=$out/home-pop-ups-$1 frame menu="" list x y w h row i dialog files first last X Y SCREEN WINDOW
  mkdir -p "$home/Shows"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$home/Shows/clip.nzq"
  [ "$scale" -eq 1 ] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%d\n' $((96 * scale)))"
  start_program "$home" pop-ups-"$scale" "$home/Shows/clip.nzq"
  frame=$(wait_window '^Nzq Creator - clip.nzq$' "the main window with the show")
  # Where the menu opens: opened once and closed.
  timeout 5 xdotool windowactivate --sync "$frame" key alt+f
  for ((i = 0; i < 100; ++i)); do
    menu=$(program_menu | head -n 1)
    [ -n "$menu" ] && break
    sleep 0.05
  done
  [ -n "$menu" ] || fail "Alt+F opened no menu"
  x=$(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$menu" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$menu" | sed -n 's/.*Height: *//p')
  timeout 5 xdotool key Escape Escape
  row=$((20 * scale))
  timeout 5 xdotool mousemove $((x + w / 2)) $((y + h - 1 - row / 2))
  sleep 0.3
  timeout 5 xdotool key alt+f
  for ((i = 0; i < 100; ++i)); do
    [ -n "$(program_menu)" ] && break
    sleep 0.05
  done
  sleep 0.4
  shot file-menu-resting-pointer-"$scale"x
  first=$(highlight_pixels $((x + 1)) $((y + 1)) $((w - 2)) "$row")
  last=$(highlight_pixels $((x + 1)) $((y + h - 1 - row)) $((w - 2)) "$row")
  [ "$first" -ge $((w * row / 2)) ] && [ "$last" -eq 0 ] ||
    fail "the File menu opened under a resting pointer does not show its first item highlighted ($first pixels on Open, $last on Exit)"
  timeout 5 xdotool key Return
  files=$(wait_window '^Open$' "the Open dialog (Return chose another item of the File menu)")
  wait_active "$files" "the Open dialog"
  kill -0 "$program_pid" 2>/dev/null || fail "nzqcreator ended"
  timeout 5 xdotool key Escape
  wait_no_window '^Open$' "the Open dialog"
  # Save AVI: Alt+F goes to the frame-rate field ("&Fps:"), Alt+Down opens its list on 25.
  timeout 5 xdotool windowactivate --sync "$frame" key alt+a
  dialog=$(wait_window '^Save AVI$' "the Save AVI window")
  wait_active "$dialog" "the Save AVI window"
  timeout 5 xdotool key alt+f
  sleep 0.2
  timeout 5 xdotool key alt+Down
  sleep 0.4
  shot fps-list-on-25-"$scale"x
  # A row is highlighted, and where the list lies under the pointer, not the row there.
  list=$(program_menu | head -n 1)
  [ -n "$list" ] || fail "Alt+Down opened no list"
  x=$(xwininfo -id "$list" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$list" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$list" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$list" | sed -n 's/.*Height: *//p')
  [ "$(highlight_pixels "$x" "$y" "$w" "$h")" -gt 0 ] || fail "the frame-rate list opened with no row highlighted"
  eval "$(xdotool getmouselocation --shell)"
  if [ "$X" -gt "$x" ] && [ "$X" -lt $((x + w)) ] && [ "$Y" -gt "$y" ] && [ "$Y" -lt $((y + h)) ]; then
    [ "$(highlight_pixels "$x" "$Y" "$w" 1)" -eq 0 ] || fail "the frame-rate list highlights the row under the resting pointer"
  fi
  timeout 5 xdotool key Escape
  sleep 0.2
  timeout 5 xdotool key Escape
  wait_no_window '^Save AVI$' "the Save AVI window"
  timeout 5 xdotool windowactivate --sync "$frame"
  close_program
  [ "$scale" -eq 1 ] || xprop -root -remove RESOURCE_MANAGER
}

# Starts nzqcreator with the given home, in a network of its own that has nothing but loopback,
# beside a simulated DSP (tests/net/dsp_simulator) at 127.0.0.1, the DSP its settings select;
# the current folder is the home's Shows. Its logs are named after the given word; further
# arguments go to the program. The DSP ends by itself after a minute. With dsps=2 in the call's
# environment a second DSP at 127.0.0.2, selected too, sends on the same channel, the two on one
# clock (its log named after the word and "-2"); dsp_options in the environment go to each DSP.
start_program_with_dsp() {
  local home=$1 name=$2 count=${dsps:-1} selected options=${dsp_options:-} i
  shift 2
  mkdir -p "$home/.config/Quorvane" "$home/Shows"
  selected=$(printf '"DSPs"=dword:%08x' "$count")
  for ((i = 0; i < count; ++i)); do
    selected+=$(printf '\n"DSP%d"="127.0.0.%d"' "$i" $((i + 1)))
  done
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\VeziVI\\Nzq Creator]\n%s\n\n' "$selected" \
    >"$home/.config/Quorvane/HKEY_CURRENT_USER.reg"
  [ "$count" = 1 ] || options+=" --since $(date +%s%6N)"
  program_stderr=$out/nzqcreator-$name.stderr
  # unshare and sh end in exec: the process started is the program.
  program_env "$home"
  env "${program_environment[@]}" unshare -rn sh -c \
    'ip link set lo up && cd "$3" && { i=1; while [ $i -le "$4" ]; do log=$2.log; [ $i = 1 ] || log=$2-$i.log;
       "$0" 60 --address 127.0.0.$i $5 >"$log" 2>&1 </dev/null & i=$((i + 1)); done; p=$1; shift 5; exec "$p" "$@"; }' \
    "$simulator" "$program" "$out/dsp_simulator-$name" "$home/Shows" "$count" "$options" "$@" \
    >"$out/nzqcreator-$name.log" 2>"$program_stderr" </dev/null &
  program_pid=$!
  pids+=("$program_pid")
}

# The frame's state on the desktop: "minimized" (iconified: hidden from the screen and in the
# desktop's hidden state), "shown" (mapped, not hidden) or "between" the two.
frame_state() {
  local hidden=0 mapped=0
  xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && hidden=1
  xwininfo -id "$1" | grep -q 'Map State: IsViewable' && mapped=1
  if [ $hidden = 1 ] && [ $mapped = 0 ]; then echo minimized; elif [ $hidden = 0 ] && [ $mapped = 1 ]; then echo shown; else echo between; fi
}

# Waits (bounded) until the frame is in the given state.
wait_frame_state() {
  local i
  for ((i = 0; i < 100; ++i)); do
    [ "$(frame_state "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$3 is $(frame_state "$1"), not $2"
}

# Alt+R on the frame, Enter in the file dialog (it proposes the name of the DSP's show, in the
# current folder): the recording starts; prints the status window's id once the recording has
# written its file.
start_recording() {
  local home=$1 frame=$2 files status end
  timeout 5 xdotool windowactivate --sync "$frame" key alt+r
  files=$(wait_window '^Select Destination$' "the destination's file dialog")
  wait_active "$files" "the destination's file dialog"
  timeout 5 xdotool key Return
  status=$(wait_window '^Record Nzq File$' "the Record status window")
  end=$(deadline_in "$patience")
  while [ -z "$(ls -A "$home/Shows")" ] && before "$end"; do
    sleep 0.05
  done
  [ -n "$(ls -A "$home/Shows")" ] || fail "the recording wrote nothing"
  echo "$status"
}

# Recordings from a simulated DSP (tests/net/dsp_simulator), started with a show open. While the
# status window shows, the main window stays minimised (six looks over three seconds) and the
# status window keeps the keyboard. The first recording is aborted from the status window:
# afterwards the main window has the keyboard at once, Alt+Enter shows the full-screen view and
# takes it back, and nothing of the recording stays behind. In the second, ticking "Show output
# while recording" shows the main window and clearing it minimises it again; Stop and its
# question keep the recording: the success box comes up, and the main window shows the new
# show, the only file in the folder. The program and the DSP run in a network of their own that
# has nothing but loopback (127.0.0.1 is the DSP the settings name), so that the program's
# discovery broadcasts reach no one.
case_keys_after_aborted_recording() {
  local home=$out/home-record frame status box full recorded WIDTH HEIGHT i
  mkdir -p "$home"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$home/Show.nzq"
  start_program_with_dsp "$home" record "$home/Show.nzq"
  frame=$(wait_window '^Nzq Creator - Show.nzq$' "the main window with the show")
  status=$(start_recording "$home" "$frame")
  wait_active "$status" "the Record status window"
  for ((i = 0; i < 6; ++i)); do
    [ "$(frame_state "$frame")" = minimized ] ||
      fail "look $((i + 1)) of 6 during the recording: the main window is $(frame_state "$frame"), not minimised"
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$status" ] ||
      fail "look $((i + 1)) of 6 during the recording: the active window is not the status window"
    [ $i = 2 ] && shot recording
    sleep 0.5
  done
  eval "$(xdotool getwindowgeometry --shell "$status")"
  # Abort: the button at the right of the bottom row.
  timeout 5 xdotool mousemove --window "$status" $((WIDTH - 60)) $((HEIGHT - 31)) click 1
  box=$(wait_window '^Record Nzq$' "the question whether to abort")
  wait_active "$box" "the question whether to abort"
  # "Yes" is the button before the default "No".
  timeout 5 xdotool key Tab space
  wait_no_window '^Record Nzq File$' "the Record status window"
  # The window manager restores the minimised main window (animated): clicks count once it is
  # on the screen again.
  wait_frame_state "$frame" shown "the main window after the aborted recording"
  wait_active "$frame" "the main window"
  check_click_on_menu "$frame"
  # Keys go to whatever has the keyboard; no window is activated for them.
  timeout 5 xdotool key alt+Return
  full=$(wait_window '^Beamscape$' "the full-screen view")
  for ((i = 0; i < 100; ++i)); do
    eval "$(xdotool getwindowgeometry --shell "$full")"
    [ "$WIDTH $HEIGHT" = "1024 768" ] && break
    sleep 0.05
  done
  [ "$WIDTH $HEIGHT" = "1024 768" ] || fail "the full-screen view is ${WIDTH}x$HEIGHT"
  sleep 0.3
  shot full-screen-after-abort
  timeout 5 xdotool key alt+Return
  wait_no_window '^Beamscape$' "the full-screen view"
  wait_active "$frame" "the main window"
  [ -z "$(ls -A "$home/Shows")" ] || fail "the aborted recording left $(ls -A "$home/Shows")"

  status=$(start_recording "$home" "$frame")
  wait_active "$status" "the Record status window"
  [ "$(frame_state "$frame")" = minimized ] || fail "the main window is $(frame_state "$frame") during the second recording"
  eval "$(xdotool getwindowgeometry --shell "$status")"
  # The check box is in the bottom row, between Auto and Abort.
  timeout 5 xdotool mousemove --window "$status" 222 $((HEIGHT - 27)) click 1
  wait_frame_state "$frame" shown "the main window after \"Show output while recording\" was ticked"
  sleep 0.3
  shot recording-output-shown
  timeout 5 xdotool mousemove --window "$status" 222 $((HEIGHT - 27)) click 1
  wait_frame_state "$frame" minimized "the main window after \"Show output while recording\" was cleared"
  wait_active "$status" "the Record status window"
  # Stop, the button at the left of the bottom row; "Yes" is the question's default.
  timeout 5 xdotool mousemove --window "$status" 56 $((HEIGHT - 31)) click 1
  box=$(wait_window '^Record Nzq$' "the question whether the recording is done")
  wait_active "$box" "the question whether the recording is done"
  timeout 5 xdotool key Return
  wait_no_window '^Record Nzq File$' "the Record status window"
  box=$(wait_window '^Record Nzq$' "the box that tells the recording's outcome")
  wait_frame_state "$frame" shown "the main window after the recording"
  sleep 0.3
  shot recording-stopped
  recorded=$(ls -A "$home/Shows")
  [ "$(wc -l <<<"$recorded")" = 1 ] && [ -s "$home/Shows/$recorded" ] && [ "${recorded##*.}" = nzq ] ||
    fail "the stopped recording left \"$(echo $recorded)\", not one show"
  timeout 5 xdotool windowactivate --sync "$box" key Return
  wait_no_window '^Record Nzq$' "the box that tells the recording's outcome"
  wait_caption "$frame" "Nzq Creator - $recorded" "the recorded show"
  timeout 5 xdotool windowactivate --sync "$frame"
  # The compression pass at the end of a recording tells its stages on the console.
  close_program "$compress_console"
}

# Kills the program under test (kill -9, as a crash ends it) the given seconds into its recording
# and sets killed_us to the moment of the kill (microseconds since 1970), read once the kill has
# been sent: a busy machine may take a while between two commands. Fails unless the recording
# left notes in the given home.
killed_us=0
kill_recording_after() {
  sleep "$1"
  kill -9 "$program_pid"
  killed_us=$(date +%s%6N)
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  [ -n "$(find "$2" -name '*.notes')" ] || fail "the killed recording left no notes"
}

# A recording killed (kill -9, as a crash ends it) a few seconds in: the next start says that the
# recording was interrupted and where it is kept, and the kept show, read by its format apart from
# the program (show_check), holds the DSP's images up to about a second before the kill (the DSP's
# time at the kill follows from its "show-start" line). With "removed" or "emptied" the notes the
# recording kept for its completion are taken away before the start (as a full or read-only disk
# of the local data folder leaves them): the show is completed from its images alone, and the
# box says so. The kept show then plays in the program.
case_killed_recording_completed_at_the_next_start() {
  local notes=${1:-kept}
  local home=$out/home-killed-$notes frame kept listing clock_us start_us last_us lag_ms
  mkdir -p "$home"
  start_program_with_dsp "$home" "killed-$notes"
  frame=$(wait_window '^Nzq Creator' "the main window")
  start_recording "$home" "$frame" >/dev/null
  kill_recording_after 3 "$home"
  case $notes in
    removed) find "$home" \( -name '*.notes' -o -name '*.notes2' \) -delete ;;
    emptied) find "$home" \( -name '*.notes' -o -name '*.notes2' \) -exec truncate -s 0 {} + ;;
  esac
  start_program "$home" "killed-$notes-restart"
  wait_window '^Record Nzq$' "the box that tells of the interrupted recording" >/dev/null
  sleep 0.3
  shot "killed-recording-notes-$notes-told"
  kept="$home/Shows/Simulated (interrupted).nzq"
  listing=$(ls -A "$home/Shows")
  [ "$listing" = "Simulated (interrupted).nzq" ] || fail "the killed recording left \"$(echo $listing)\" in its folder"
  "$show_check" "$kept" >"$out/show_check-killed-$notes.log" 2>&1 ||
    fail "the kept show does not read: $(cat "$out/show_check-killed-$notes.log")"
  last_us=$(sed -n 's/^last-image-us //p' "$out/show_check-killed-$notes.log")
  read -r clock_us start_us < <(sed -n 's/^show-start //p' "$out/dsp_simulator-killed-$notes.log")
  # The DSP's time at the kill, less the start of the last image kept (the recording's time is the
  # DSP's: its first image sets the recording's clock).
  lag_ms=$(((clock_us + killed_us - start_us - last_us) / 1000))
  echo "desktop-test: the killed recording (notes $notes) keeps its images up to ${lag_ms} ms before the kill" >&2
  [ "$lag_ms" -ge -50 ] && [ "$lag_ms" -le 1500 ] ||
    fail "the kept show ends ${lag_ms} ms before the kill: $(cat "$out/show_check-killed-$notes.log")"
  timeout 5 xdotool key Return
  wait_no_window '^Record Nzq$' "the box that tells of the interrupted recording"
  frame=$(wait_window '^Nzq Creator' "the main window after the box")
  timeout 5 xdotool windowactivate --sync "$frame"
  # The completion's compression pass tells its stages on the console.
  close_program "$completion_console"
  start_program "$home" "killed-$notes-plays" "$kept"
  frame=$(wait_window '^Nzq Creator' "the main window with the kept show")
  wait_caption "$frame" "Nzq Creator - Simulated (interrupted).nzq" "the kept show"
  sleep 1
  shot "killed-recording-notes-$notes-plays"
  close_program
}

# Two simulated DSPs on the same channel and on one clock (as DSPs kept together by time code),
# images of some 2,000 words that the recording hands to the system as they come, recorded,
# and the recording killed (kill -9) a few seconds in, its notes whole. The notes the
# kill left (both copies, copied before the next start, with the work file) name every image
# before it reached the file: the show the next start keeps holds every image they name as they
# name it (its slot, its DSP, its time; show_check), all but those of the turn the kill interrupted
# whose records never reached the work file, and behind the last record they name the work file
# holds no image. What the start keeps beside the show and how far the notes and the show
# reach before the kill are said on the log.
case_killed_recording_of_two_dsps_on_one_clock() {
  local home=$out/home-killed-two frame kept listing behind_first behind_last behind clock_us start_us
  local notes_end last_us
  mkdir -p "$home"
  dsps=2 dsp_options="--points 1000" start_program_with_dsp "$home" killed-two
  frame=$(wait_window '^Nzq Creator' "the main window")
  start_recording "$home" "$frame" >/dev/null
  kill_recording_after 3 "$home"
  cp "$(find "$home" -name '*.notes')" "$out/killed-two.notes"
  cp "$(find "$home/Shows" -name 'xy*.nzq.notes2')" "$out/killed-two.notes2" ||
    fail "the killed recording of two DSPs left no second copy of its notes: $(ls -A "$home/Shows")"
  cp "$(find "$home/Shows" -name 'xy*.nzq')" "$out/killed-two-work.nzq" ||
    fail "the killed recording of two DSPs left no work file: $(ls -A "$home/Shows")"
  "$show_check" --behind "$out/killed-two.notes" "$out/killed-two-work.nzq" "$out/killed-two.notes2" \
    >"$out/show_check-killed-two-behind.log" 2>&1 ||
    fail "the notes of the killed recording do not read: $(cat "$out/show_check-killed-two-behind.log")"
  start_program "$home" killed-two-restart
  wait_window '^Record Nzq$' "the box that tells of the interrupted recording" >/dev/null
  sleep 0.3
  shot killed-recording-two-dsps-told
  kept="$home/Shows/Simulated (interrupted).nzq"
  listing=$(ls -A "$home/Shows")
  "$show_check" "$kept" "$out/killed-two.notes" "$out/killed-two.notes2" "$out/killed-two-work.nzq" \
    >"$out/show_check-killed-two.log" 2>&1 ||
    fail "the show kept does not hold what the notes name: $(cat "$out/show_check-killed-two.log")"
  read -r clock_us start_us < <(sed -n 's/^show-start //p' "$out/dsp_simulator-killed-two.log")
  notes_end=$(sed -n 's/^notes-end-us //p' "$out/show_check-killed-two.log")
  last_us=$(sed -n 's/^last-image-us //p' "$out/show_check-killed-two.log")
  behind=$(sed -n 's/^behind-images //p' "$out/show_check-killed-two-behind.log")
  behind_first=$(sed -n 's/^behind-first-us //p' "$out/show_check-killed-two-behind.log")
  behind_last=$(sed -n 's/^behind-last-us //p' "$out/show_check-killed-two-behind.log")
  echo "desktop-test: the killed recording of two DSPs on one clock: the notes name its images up to" \
    "$(((clock_us + killed_us - start_us - notes_end) / 1000)) ms before the kill, the show up to" \
    "$(((clock_us + killed_us - start_us - last_us) / 1000)) ms; $behind images behind the notes" \
    "(from $behind_first to $behind_last us); kept: $(echo $listing)" >&2
  [ "$behind" = 0 ] ||
    fail "the work file holds $behind images behind the notes, up to $(((behind_last - notes_end) / 1000)) ms"
  timeout 5 xdotool key Return
  wait_no_window '^Record Nzq$' "the box that tells of the interrupted recording"
  frame=$(wait_window '^Nzq Creator' "the main window after the box")
  timeout 5 xdotool windowactivate --sync "$frame"
  close_program "$completion_console"
}

# ---- The program's windows and menus at 192 dpi, on the 1024 x 768 screen.

# Fails unless the window, with the frame the window manager gives it, lies on the screen.
frame_on_screen() {
  local id=$1 what=$2 x y w h left right top bottom
  x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$id" | sed -n 's/.*Height: *//p')
  IFS=', ' read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.* = //p')
  [ -n "$bottom" ] || fail "the window manager gives $what no frame extents"
  [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] && [ $((x + w + right)) -le 1024 ] && [ $((y + h + bottom)) -le 768 ] ||
    fail "$what is not wholly on the screen: ${w}x$h at $x,$y with a frame of $left $right $top $bottom"
}

# Started at 192 dpi with a show it cannot read, the program's error box comes up on the screen
# and only as wide as its text (a short path: the show lies in a folder of its own below /tmp);
# after the frame's smallest size (F2) the parameter window opens with its title bar on the
# screen. (The program is left running for the menu case.)
case_windows_on_screen_at_192_dpi() {
  local home=$out/home-192 shows box params w
  mkdir -p "$home"
  shows=$(mktemp -d /tmp/nzq.XXXXXX)
  head -c 300 /dev/zero >"$shows/damaged.nzq"
  program_stderr=$out/nzqcreator-192.stderr
  program_env "$home"
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t192\n')"
  env "${program_environment[@]}" unshare -rn "$program" "$shows/damaged.nzq" >"$out/nzqcreator-192.log" 2>"$program_stderr" </dev/null &
  program_pid=$!
  pids+=("$program_pid")
  box=$(wait_window '^OpenNzq failed!$' "the error box")
  sleep 0.3
  shot error-box-192dpi
  frame_on_screen "$box" "the error box"
  w=$(xwininfo -id "$box" | sed -n 's/.*Width: *//p')
  rm -rf "$shows"
  [ "$w" -lt 600 ] || fail "the error box is $w pixels wide for a short text"
  timeout 5 xdotool windowactivate --sync "$box" key Return
  wait_no_window '^OpenNzq failed!$' "the error box"
  program_frame=$(wait_window '^Nzq Creator' "the main window")
  timeout 5 xdotool windowactivate --sync "$program_frame" key F2
  sleep 0.3
  timeout 5 xdotool key p
  params=$(wait_window 'Properties$' "the parameter window")
  sleep 0.5
  shot parameters-192dpi
  frame_on_screen "$params" "the parameter window"
  timeout 5 xdotool windowactivate --sync "$params" key Escape
  wait_no_window 'Properties$' "the parameter window"
}

# The popup menu, taller than the screen at 192 dpi (about 1,400 pixels), is as tall as the
# screen and scrolls: Up goes round to its last item, Exit, which shows highlighted. Escape
# closes the menu; the program ends.
case_long_menu_at_192_dpi() {
  local id menu="" x y w h lit i
  timeout 5 xdotool windowactivate --sync "$program_frame" mousemove --window "$program_frame" 60 120 click 3
  for ((i = 0; i < 100; ++i)); do
    for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
      xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && menu=$id
    done
    [ -n "$menu" ] && break
    sleep 0.05
  done
  [ -n "$menu" ] || fail "the popup menu did not open"
  timeout 5 xdotool key Up
  sleep 0.3
  shot long-menu-192dpi
  x=$(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$menu" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$menu" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$menu" | sed -n 's/.*Height: *//p')
  [ "$y" -ge 0 ] && [ $((y + h)) -le 768 ] && [ "$h" -gt 600 ] || fail "the popup menu is ${h} pixels high at $y on a screen of 768"
  # The highlight (51, 153, 255) covers the row of Exit inside the menu.
  lit=$(timeout 10 ffmpeg -loglevel error -f x11grab -video_size "${w}x$h" -i "$DISPLAY+$x,$y" -frames:v 1 -f rawvideo -pix_fmt rgb24 - \
    </dev/null | od -An -v -tx1 -w3 | grep -c '^ 33 99 ff$' || true)
  [ "$lit" -ge $((w * 20)) ] || fail "the highlighted item is not in the menu's view ($lit pixels)"
  timeout 5 xdotool key Escape
  sleep 0.2
  timeout 5 xdotool windowactivate --sync "$program_frame"
  close_program
  xprop -root -remove RESOURCE_MANAGER
}

# ---- The program's windows on a busy machine, clicks after a recording, sizes from files.

hogs=()

# Busy processes beside the program, one per core, each ending by itself after the given
# seconds: the machine is heavily loaded while they run.
load_machine() {
  local i
  for ((i = 0; i < $(nproc); ++i)); do
    timeout "$1" sh -c 'while :; do :; done' &
    hogs+=($!)
    pids+=($!)
  done
}

unload_machine() {
  kill "${hogs[@]}" 2>/dev/null || true
  wait "${hogs[@]}" 2>/dev/null || true
  hogs=()
}

# Waits (bounded) until the window's place on the screen holds still over a few looks: the window
# manager animates a minimised window back, and a click aimed at it while it moves lands elsewhere.
wait_settled() {
  local i same=0 last="" now
  for ((i = 0; i < 100 && same < 4; ++i)); do
    now=$(xwininfo -id "$1" | grep -E 'Absolute upper-left|Width|Height' | tr -s ' \n' ' ')
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$now
    sleep 0.05
  done
}

# After the aborted recording the frame takes clicks at once: a click on File in its menu bar
# opens the menu, whose first item (Down, Enter) opens the file dialog.
check_click_on_menu() {
  local frame=$1
  wait_settled "$frame"
  timeout 5 xdotool mousemove --window "$frame" 15 8 click 1 key Down Return
  wait_window '^Open$' "the file dialog of the File menu (the click on the menu was lost)" >/dev/null
  timeout 5 xdotool key Escape
  wait_no_window '^Open$' "the file dialog"
  wait_active "$frame" "the main window"
}

# The playback window in full screen, twice while the machine is heavily loaded: E, pressed as
# the full-screen view comes up, brings the playback window above the view (whichever of the two
# the window manager maps first) with the keyboard; Esc closes it, and the keys are the view's
# again at once: its Esc leaves full screen.
check_playback_window_over_full_screen_under_load() {
  local frame=$1 full playback round i
  timeout 5 xdotool windowactivate --sync "$frame"
  load_machine 30
  for ((round = 1; round <= 2; ++round)); do
    timeout 5 xdotool key --delay 300 alt+Return e
    full=$(wait_window '^Beamscape$' "the full-screen view")
    # The playback window has the show's name in its caption, as the frame has.
    playback=""
    for ((i = 0; i < 200; ++i)); do
      playback=$(xdotool search --onlyvisible --name '^Nzq Creator' 2>/dev/null | grep -vx "$frame" | head -n 1 || true)
      [ -n "$playback" ] && break
      sleep 0.05
    done
    [ -n "$playback" ] || fail "round $round: the playback window is not on the screen"
    wait_active "$playback" "the playback window"
    for ((i = 0; i < 60; ++i)); do
      above "$playback" "$full" && break
      sleep 0.05
    done
    above "$playback" "$full" || fail "round $round: the playback window stays below the full-screen view"
    [ "$round" -eq 1 ] && shot playback-over-full-screen-under-load
    timeout 5 xdotool key Escape
    wait_active "$full" "the full-screen view"
    timeout 5 xdotool key Escape
    wait_no_window '^Beamscape$' "the full-screen view (its Esc did not reach it)"
    wait_active "$frame" "the main window"
  done
  unload_machine
}

# The frame's outer size once it has stopped changing (bounded).
settled_size() {
  local size last="" same=0 i
  for ((i = 0; i < 40 && same < 4; ++i)); do
    sleep 0.05
    size=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: *//p')
    if [ "$size" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$size
  done
  echo "$last"
}

# Started with a show and a parameter file that stores a window size of 640 x 480 (written here:
# version 2, no parameters but their end mark, no pictures, no AVI settings, the size): the frame
# comes up with the visualisation at that size, the one View > 640x480 (F3) gives it. Then the
# playback window over full screen on a busy machine.
case_sized_by_parameter_file_then_playback_window() {
  local home=$out/home-playback file frame size
  mkdir -p "$home/Shows"
  tail -c +2 "$root/tests/fuzz/seeds/showfile/compressed-file" >"$home/Shows/Show.nzq"
  file=$home/Sized.nzp
  { printf '\x02\x00'; head -c 19 /dev/zero; printf '\xff\xff\xff\xff\xff\x00\x01\x00\x00\x02\x80\x00\x00\x01\xe0'; } >"$file"
  start_program "$home" playback "$home/Shows/Show.nzq" "$file"
  frame=$(wait_window '^Nzq Creator' "the main window")
  size=$(settled_size "$frame")
  shot window-size-from-parameter-file
  timeout 5 xdotool windowactivate --sync "$frame" key F3
  [ "$(settled_size "$frame")" = "$size" ] ||
    fail "the frame is $size with the parameter file's size, $(settled_size "$frame") with the visualisation at 640x480"
  check_playback_window_over_full_screen_under_load "$frame"
  close_program
}

case_decorations
case_window_states
case_raise_over_full_screen
case_focus_after_abort
case_browse_and_first_click
case_maximize_before_exit

# Alt and a mnemonic open "File", whose "x" mnemonic chooses Exit: the program ends.
click "$main" 400 300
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

case_restart_maximized
# The program runs in a network of its own (user namespaces): where the machine does not offer
# them, its discovery broadcast could leave the machine, so those cases do not run.
if unshare -rn true 2>/dev/null; then
  case_show_name_on_command_line
  case_names_outside_the_character_set
  case_write_avi_into_a_cyrillic_folder
  case_convert_into_a_folder_named_skoda_by_keyboard
  case_keyboard_pop_ups_under_a_resting_pointer 1
  case_keys_after_aborted_recording
  case_killed_recording_completed_at_the_next_start
  case_killed_recording_completed_at_the_next_start removed
  case_killed_recording_completed_at_the_next_start emptied
  case_killed_recording_of_two_dsps_on_one_clock
  case_windows_on_screen_at_192_dpi
  case_long_menu_at_192_dpi
  case_keyboard_pop_ups_under_a_resting_pointer 2
  case_sized_by_parameter_file_then_playback_window
else
  echo "desktop-test: no user namespaces here (unshare -rn): the cases of the program itself did not run" >&2
fi
case_menu_without_window_manager
echo "desktop-test: passed ($step screenshots in $out)"
