#!/usr/bin/env bash
# Fetches and unpacks Debian's source package NAME into DIR (the unpacked
# tree itself, without the version in its name).  Falls back to the
# release's own suite when the newest entry's files are not on the mirror.
set -euo pipefail
name=$1 dir=$2
work=$(mktemp -d "$dir.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! apt-get source -qq "$name" >/dev/null 2>apt.log; then
  rm -rf ./*/ ./*.dsc ./*.tar.*
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ] || ! apt-get source -qq "$name/$codename" >/dev/null 2>>apt.log; then
    echo "cannot fetch the source package $name (is a deb-src entry configured? scripts/bootstrap.sh --web adds one):" >&2
    cat apt.log >&2
    exit 1
  fi
fi
unpacked=$(find . -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$unpacked" ] || { echo "the source package $name unpacked nothing" >&2; exit 1; }
rm -rf "$dir"
mv "$unpacked" "$dir"
