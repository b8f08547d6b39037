#!/usr/bin/env bash
# Checks that the layered folders include only the layers below them, that the libraries link
# only the layers below them, and that what needs no window reaches no window layer (run by
# CTest as "layers").
# Usage: scripts/check-layers.sh [source root] [build folder]
# The links are read from <build folder>/nzq-links.txt, which the configuration writes
# (nzq_write_links in cmake/NzqTargets.cmake); without a build folder only the includes are checked.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
build="${2:-}"

# Each rule: a folder, then the header paths its sources and headers must not include, then
# optionally a subfolder (a library above it) that the rule leaves out.
rules=(
  "platform/ui/core         platform/ui/(controls|framework|backend)/"
  "platform/ui/controls     platform/ui/(framework|backend)/"
  "platform/ui/backend      platform/ui/(controls|framework)/"
  "beamscape/params         beamscape/(scene|dialogs|window)/"
  "beamscape/scene          beamscape/(dialogs|window)/"
  "beamscape/dialogs        beamscape/window/"
)

# The folders whose libraries use no window, each with the subfolder that holds its windows (a
# library above it), if it has one. Their files include neither the window layer, nor the bound
# controls, nor a library of windows.
window_free=(
  "platform/base" "platform/fs" "platform/registry" "platform/gdi" "platform/clipboard"
  "platform/shell" "platform/sound" "platform/net"
  "platform/codec dialogs" "platform/video dialogs"
  "system window"
  "values/messages" "values/values"
  "media" "showfile" "net dialogs" "convert"
  "beamscape/params window"
)
window_headers="(platform/(ui|gl|codec/dialogs|video/dialogs)|values/controls|system/modules/window|net/dialogs|beamscape/params/window)/"
for entry in "${window_free[@]}"; do
  read -r folder above <<<"$entry"
  rules+=("$folder $window_headers $above")
done

status=0
for rule in "${rules[@]}"; do
  read -r folder forbidden above <<<"$rule"
  while IFS= read -r hit; do
    echo "layers: $hit (a $folder file may not include $forbidden)"
    status=1
  done < <(cd "$root" && grep -rnE ${above:+--exclude-dir="$above"} \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$forbidden" "$folder" || true)
done
[ "$status" = 0 ] && echo "layers: every folder includes only the layers below it"

if [ -z "$build" ]; then
  echo "layers: links not checked (no build folder given)"
  exit "$status"
fi
record="$build/nzq-links.txt"
if [ ! -f "$record" ]; then
  echo "layers: $record is missing (configure the build first)"
  exit 1
fi

# The libraries in layers, lowest first: a library links only libraries of its own layer and
# the layers before it. Every library of the build has a layer.
layers=(
  "platform_base"
  "platform_(fs|net|gdi|sound|registry|clipboard)"
  "platform_(codec|video)"
  "platform_ui_core"
  "platform_ui_(controls|backend_sdl|backend_headless)"
  "platform_ui_(backend|framework)"
  "platform_(ui|gl|shell|update|codec_dialogs|video_dialogs)"
  "system_amem"
  "system_defines"
  "system_modules"
  "system_(hmem|fs|window)"
  "system_archive"
  "values_messages"
  "values_values"
  "values_controls"
  "media_(sound|image)"
  "media_video"
  "showfile"
  "net_lsockwin"
  "net"
  "net_dialogs"
  "convert"
  "beamscape_params"
  "beamscape_params_window"
  "beamscape_scene"
  "beamscape_dialogs"
  "production"
  "beamscape_window"
  "app"
  "fuzz_support"
)

# The libraries that use windows: the window layer, OpenGL, the update library's box, the
# libraries of windows above the layers that have none, and what is built on them. Every other
# library, every fuzz target (a reader of outside bytes has no window to show) and every test
# program that links only libraries without windows reaches neither the window layer nor X11.
window_users="platform_ui|platform_ui_.*|platform_(gl|update|codec_dialogs|video_dialogs)|system_window|values_controls"
window_users+="|net_dialogs|beamscape_(params_window|scene|dialogs|window)|production|app"
window_layer="platform_ui_core|X11::X11"

declare -A links layer
libraries=()
programs=()
fuzz_targets=()
while read -r kind name linked; do
  links[$name]="$linked"
  case "$kind" in
  library) libraries+=("$name") ;;
  test) programs+=("$name") ;;
  fuzz) fuzz_targets+=("$name") ;;
  esac
done <"$record"

for name in "${libraries[@]}"; do
  for i in "${!layers[@]}"; do
    if [[ "$name" =~ ^(${layers[$i]})$ ]]; then
      layer[$name]=$i
      break
    fi
  done
  if [ -z "${layer[$name]:-}" ]; then
    echo "layers: library $name has no layer (add it to the layers of scripts/check-layers.sh)"
    status=1
  fi
done

link_status=0
for name in "${libraries[@]}"; do
  [ -n "${layer[$name]:-}" ] || continue
  for target in ${links[$name]}; do
    if [ -n "${layer[$target]:-}" ] && [ "${layer[$target]}" -gt "${layer[$name]}" ]; then
      echo "layers: library $name links $target, a layer above it"
      link_status=1
    fi
  done
done

# path_from <start> <names>: in $found the first chain of links, breadth first, from start to a
# name that matches the pattern names ("a -> b -> c"); empty when there is none.
path_from() {
  local start=$1 wanted=$2 name next
  local -A via=([$start]="")
  local queue=("$start")
  found=""
  while [ ${#queue[@]} -gt 0 ]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    for next in ${links[$name]:-}; do
      [ -n "${via[$next]+set}" ] && continue
      via[$next]=$name
      if [[ "$next" =~ ^($wanted)$ ]]; then
        found=$next
        while [ -n "${via[$next]}" ]; do
          next=${via[$next]}
          found="$next -> $found"
        done
        return
      fi
      queue+=("$next")
    done
  done
}

# uses_windows <program>: whether the program links one of the libraries that use windows (the
# start-up objects that come with the window layer are no library of the record and do not count).
uses_windows() {
  local target
  for target in ${links[$1]:-}; do
    [ -n "${layer[$target]:-}" ] && [[ "$target" =~ ^($window_users)$ ]] && return 0
  done
  return 1
}

free_libraries=()
for name in "${libraries[@]}"; do
  [[ "$name" =~ ^($window_users)$ ]] && continue
  free_libraries+=("$name")
  path_from "$name" "$window_layer"
  if [ -n "$found" ]; then
    echo "layers: library $name uses no window but reaches the window layer: $found"
    link_status=1
  fi
done
for name in "${fuzz_targets[@]}"; do
  path_from "$name" "$window_layer"
  if [ -n "$found" ]; then
    echo "layers: fuzz target $name reaches the window layer: $found"
    link_status=1
  fi
done
free_programs=()
for name in "${programs[@]}"; do
  uses_windows "$name" && continue
  free_programs+=("$name")
  path_from "$name" "$window_layer"
  if [ -n "$found" ]; then
    echo "layers: test program $name links only libraries without windows but reaches the window layer: $found"
    link_status=1
  fi
done

if [ "$link_status" = 0 ]; then
  echo "layers: every library links only the layers below it"
  echo "layers: ${#free_libraries[@]} libraries, ${#fuzz_targets[@]} fuzz targets and ${#free_programs[@]} test programs" \
    "reach neither platform_ui_core nor X11: ${free_programs[*]}"
else
  status=1
fi
exit "$status"
