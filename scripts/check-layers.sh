#!/usr/bin/env bash
# Checks that the layered folders include only the layers below them, and that the libraries link
# only the layers below them (run by CTest as "layers").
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
  "platform/codec           platform/(ui|codec/dialogs)/   dialogs"
  "platform/video           platform/(ui|video/dialogs)/   dialogs"
  "beamscape/params         beamscape/(scene|dialogs|window)/"
  "beamscape/scene          beamscape/(dialogs|window)/"
  "beamscape/dialogs        beamscape/window/"
)

# The libraries in layers, lowest first: a library links only libraries of its own layer and
# the layers before it. The codec layers (sound and video codecs) sit below the window layer;
# their dialogs are libraries of their own above it. Every library of the build has a layer.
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

# A fuzz target feeds outside bytes to a reader, which has no window to show: it may reach
# platform_ui_core only through these links of libraries that hold windows beside their readers.
window_links=(
  "system_modules platform_ui_framework"   # the failure reporter's message box, the window guards
  "media_image platform_ui_core"           # the clipboard
  "platform_shell platform_ui_core"        # dropped files
  "net platform_ui_framework"              # the visualiser output's dialog
  "net values_controls"
  "beamscape_params platform_ui_framework" # the parameter window
  "beamscape_params values_controls"
)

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

declare -A links layer allowed
fuzz_targets=()
while read -r kind name linked; do
  links[$name]="$linked"
  [ "$kind" = fuzz ] && fuzz_targets+=("$name")
  if [ "$kind" = library ]; then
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
  fi
done <"$record"
for link in "${window_links[@]}"; do
  allowed[$link]=1
done

link_status=0
for name in "${!layer[@]}"; do
  for target in ${links[$name]}; do
    if [ -n "${layer[$target]:-}" ] && [ "${layer[$target]}" -gt "${layer[$name]}" ]; then
      echo "layers: library $name links $target, a layer above it"
      link_status=1
    fi
  done
done

# Walks each fuzz target's links breadth first; the first path to platform_ui_core is the finding.
for fuzz in "${fuzz_targets[@]}"; do
  declare -A via=([$fuzz]="")
  queue=("$fuzz")
  found=""
  while [ ${#queue[@]} -gt 0 ] && [ -z "$found" ]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    for target in ${links[$name]:-}; do
      [ -n "${via[$target]+set}" ] && continue
      [ -n "${allowed["$name $target"]:-}" ] && continue
      via[$target]=$name
      if [ "$target" = platform_ui_core ]; then
        found=$target
        break
      fi
      queue+=("$target")
    done
  done
  if [ -n "$found" ]; then
    path=$found
    while [ -n "${via[$found]}" ]; do
      found=${via[$found]}
      path="$found -> $path"
    done
    echo "layers: fuzz target $fuzz links the window layer: $path"
    link_status=1
  fi
  unset via
done

if [ "$link_status" = 0 ]; then
  echo "layers: every library links only the layers below it, the fuzz targets reach the window layer only through the links named"
else
  status=1
fi
exit "$status"
