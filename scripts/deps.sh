#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Quiet and quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  libjpeg62-turbo-dev libpng-dev
  libogg-dev libvorbis-dev libsdl2-dev libx11-dev
  libmpg123-dev libmp3lame-dev libsamplerate0-dev sox
  libfreetype-dev libfontconfig-dev fonts-liberation
  # the fonts a desktop usually has besides (with their fontconfig rules), so that the tests
  # find faces as users' machines do
  fonts-dejavu-extra fonts-urw-base35 fonts-quicksand
  # faces for letters the program's own faces lack (Chinese and Japanese, emoji), which the text
  # layer finds through fontconfig's fallback; without them such a letter is drawn as a box
  fonts-droid-fallback fonts-symbola
  libgl-dev libglu1-mesa-dev libegl-dev libegl1-mesa-dev mesa-common-dev libgl1-mesa-dri
  libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  # the block-cipher benchmark's reference only; the program does not use it
  libgcrypt20-dev
  xvfb xauth openbox xdotool x11-utils x11-xkb-utils
  # the desktop test runs the program and a simulated DSP in a network of their own
  iproute2 util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "deps.sh: missing packages (${missing[*]}) and no root rights to install them" >&2
  exit 1
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
