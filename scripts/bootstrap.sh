#!/usr/bin/env bash
# Installs the Debian packages the show, the data kit and the tests need.
# Does nothing when everything is already there.  With --web also the web
# build's toolchain (Emscripten, Chromium and Firefox for its tests) and a source entry for apt, so
# that the web build can fetch Debian's source packages of its libraries.
# Another apt run holding the package lock is waited for (up to ten minutes);
# a failed apt step is tried again (a mirror may be busy a while);
# when it still fails, apt's own words are printed and the script fails.
set -euo pipefail
web=0
[ "${1:-}" = "--web" ] && web=1
packages=(g++ cmake make pkg-config clang clang-format libclang-rt-14-dev
          libsdl2-dev libx11-dev libxfixes-dev libxmp-dev libncurses-dev libpng-dev zlib1g-dev libisal-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
          xvfb xauth xdotool x11-apps x11-utils openbox tmux python3-pil python3-numpy netpbm
          dpkg-dev lintian man-db xdg-user-dirs desktop-file-utils appstream)
[ "$web" -eq 1 ] && packages+=(emscripten chromium firefox-esr zopfli)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Runs an apt step up to three times, waiting a little longer each time
# (DEMO_APT_RETRY_SECONDS, 10 by default); on the last failure shows its output.
apt_step() {
  local attempt log pause=${DEMO_APT_RETRY_SECONDS:-10}
  log=$(mktemp)
  for attempt in 1 2 3; do
    if $sudo env DEBIAN_FRONTEND=noninteractive "$@" >"$log" 2>&1; then
      rm -f "$log"
      return 0
    fi
    if [ "$attempt" -lt 3 ]; then
      echo "bootstrap: '$*' failed (attempt $attempt of 3), trying again in $((attempt * pause)) s" >&2
      sleep $((attempt * pause))
    fi
  done
  echo "bootstrap: '$*' failed three times; apt said:" >&2
  tail -n 30 "$log" >&2
  rm -f "$log"
  return 1
}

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
  apt_step apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "bootstrap: installing ${missing[*]} (a minute or more on a fresh machine)"
apt_step apt-get -o DPkg::Lock::Timeout=600 update -qq
apt_step apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
echo "bootstrap: installed ${#missing[@]} packages"
