#!/usr/bin/env bash
# Checks that the layered folders include only the layers below them (run by CTest as "layers").
# Each rule: a folder, then the header paths its sources and headers must not include.
# Usage: scripts/check-layers.sh [source root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

rules=(
  "platform/ui/core         platform/ui/(controls|framework|backend)/"
  "platform/ui/controls     platform/ui/(framework|backend)/"
  "platform/ui/backend      platform/ui/(controls|framework)/"
  "beamscape/params         beamscape/(scene|dialogs|window)/"
  "beamscape/scene          beamscape/(dialogs|window)/"
  "beamscape/dialogs        beamscape/window/"
)

status=0
for rule in "${rules[@]}"; do
  read -r folder forbidden <<<"$rule"
  while IFS= read -r hit; do
    echo "layers: $hit (a $folder file may not include $forbidden)"
    status=1
  done < <(cd "$root" && grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$forbidden" "$folder" || true)
done
[ "$status" = 0 ] && echo "layers: every folder includes only the layers below it"
exit "$status"
