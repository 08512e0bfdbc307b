#!/usr/bin/env bash
# Installs what is missing, builds the show and the data kit, makes the
# default data set and runs the show.  Extra arguments go to demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target demo datakit
build/datakit make out/data-set >/dev/null  # quick, and always the kit's current set
exec build/demo -C out/data-set "$@"
