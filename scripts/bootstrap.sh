#!/usr/bin/env bash
# Installs the Debian packages the show, the data kit and the tests need.
# Does nothing when everything is already there.  With --web also the web
# build's toolchain (Emscripten, Chromium) and a source entry for apt, so
# that the web build can fetch Debian's source packages of its libraries.
set -euo pipefail
web=0
[ "${1:-}" = "--web" ] && web=1
packages=(g++ cmake make pkg-config clang clang-format libclang-rt-14-dev
          libsdl2-dev libx11-dev libxfixes-dev libxmp-dev libncurses-dev libpng-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
          xvfb xauth xdotool x11-apps x11-utils openbox tmux python3-pil python3-numpy netpbm)
[ "$web" -eq 1 ] && packages+=(emscripten chromium dpkg-dev)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# The source entries are the machine's own binary entries, as deb-src.
has_sources() {
  grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
if [ "$web" -eq 1 ] && ! has_sources; then
  echo "bootstrap: adding source entries derived from the apt sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f"
    echo
  done | $sudo tee /etc/apt/sources.list.d/demo-deb-src.sources >/dev/null
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] && sed -n 's/^deb /deb-src /p' "$f"
  done | $sudo tee /etc/apt/sources.list.d/demo-deb-src.list >/dev/null
  $sudo apt-get update -qq
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
