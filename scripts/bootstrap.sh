#!/usr/bin/env bash
# Installs the Debian packages the show, the data kit and the tests need.
# Does nothing when everything is already there.
set -euo pipefail
packages=(g++ cmake make pkg-config clang libclang-rt-14-dev
          libsdl2-dev libx11-dev libxmp-dev libncurses-dev libpng-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth xdotool x11-apps tmux python3-pil netpbm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "bootstrap: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
