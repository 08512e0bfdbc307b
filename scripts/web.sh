#!/usr/bin/env bash
# Builds the show for the web: the show's rooms and the web backend compiled
# to WebAssembly from the same CMakeLists.txt as the desktop's (build-web/),
# the page and the kit's default data set, all in one static directory that
# any web server can serve (out/web/).
#   bash scripts/web.sh            builds; the last line names the directory
#   bash scripts/web.sh --serve    builds, then serves it on 127.0.0.1 (PORT, default 8070)
set -euo pipefail
cd "$(dirname "$0")/.."
serve=0
for arg in "$@"; do
  case "$arg" in
    --serve) serve=1 ;;
    *) echo "usage: bash scripts/web.sh [--serve]" >&2; exit 2 ;;
  esac
done
NAME=web
source scripts/lib.sh
bash scripts/bootstrap.sh --web
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
site=out/web

# Runs a step quietly; on failure shows what it printed.
quiet() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "web: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

# A quiet step that may be long: says what it does first, and every 10
# seconds while it runs.
quiet_step() {
  local what=$1
  shift
  echo "web: $what" >&2
  busy "$what" quiet "$@"
}

# The data kit is a native program: it makes the default set packed with the
# page; the native show finds where its seeks land, for the page's scene list.
quiet_step "configuring the desktop tree for the data kit (build/)" cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet_step "building the data kit and the show" cmake --build build -j"$jobs" --target datakit demo

# Debian's Emscripten finds its JavaScript tools' modules only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
# The page's libraries are built once per machine and kept outside the
# clone, under a name that changes with the compiler, the source packages'
# versions and the recipe that builds them.
key=$({
  emcc --version 2>/dev/null | head -n 1
  for package in zlib libpng1.6 libxmp; do apt-cache showsrc "$package" 2>/dev/null | grep '^Version:'; done
  cat web/deps.cmake web/fetch-source.sh
} | sha256sum | cut -c1-16)
deps_dir=${DEMO_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/demo/web-deps-$key}
# A page's tree configured from another source directory (the page once had
# a build description of its own) cannot be configured again: start it anew.
if [ -f build-web/CMakeCache.txt ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" build-web/CMakeCache.txt; then
  rm -rf build-web
fi
# The same build description as the desktop's; Emscripten's toolchain picks
# the page's backend, and warnings are errors as in every preset.
quiet_step "configuring the page's tree (build-web/)" \
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DDEMO_WERROR=ON -DWEB_DEPS_DIR="$deps_dir"
if [ -f "$deps_dir/.complete" ]; then
  quiet_step "compiling the show to WebAssembly" cmake --build build-web -j"$jobs"
else
  quiet_step "compiling zlib, libpng and libxmp from Debian's sources (once per machine, a minute or two), then the show" \
    cmake --build build-web -j"$jobs"
fi

rm -rf "$site"
mkdir -p "$site"
cp build-web/demo.js build-web/demo.wasm web/index.html web/page.js web/audio-worklet.js "$site"/
quiet build/datakit make "$site/kit"
# The page loads a set through its index: every file, relative to the set.
(
  cd "$site/kit"
  printf '{"files": ['
  find . -type f ! -name index.json | sed 's|^\./||' | LC_ALL=C sort | sed 's/.*/"&"/' | paste -sd, -
  printf ']}\n'
) >"$site/kit-index.json"
mv "$site/kit-index.json" "$site/kit/index.json"
# The page loads the kit's set as one bundle, packed smaller than its files
# (scripts/web_pack.py).  Packing takes a while, so the bundle is kept under
# a name that changes with the set's files and the packer; the scene list's
# seeks are found meanwhile.
pack_key=$({
  (cd "$site/kit" && find . -type f ! -name index.json -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
  sha256sum scripts/web_pack.py
  command -v zopfli || true
} | sha256sum | cut -c1-16)
pack_cache=${XDG_CACHE_HOME:-$HOME/.cache}/demo/kit-pack-$pack_key
if [ ! -s "$pack_cache" ]; then
  mkdir -p "$(dirname "$pack_cache")"
  python3 scripts/web_pack.py "$site/kit" "$pack_cache.$$.tmp" >/dev/null 2>&1 &
  packer=$!
fi
quiet python3 scripts/web_show.py build/demo "$site/kit" "$site/show.json"
if [ -n "${packer:-}" ]; then
  if ! wait "$packer"; then
    echo "web: failed: python3 scripts/web_pack.py $site/kit" >&2
    exit 1
  fi
  mv "$pack_cache.$$.tmp" "$pack_cache"
fi
cp "$pack_cache" "$site/kit.pack"

if [ "$serve" -eq 1 ]; then
  port=${PORT:-8070}
  echo "serving $site on http://127.0.0.1:$port/ (Ctrl+C stops)"
  echo "web build: $site"
  # The server's own banner stays off standard output, so that the line
  # above remains the last one there; its request log goes to stderr.
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null
fi
echo "web build: $site"
