# Sourced by the video scripts: makes the kit's data set in $work/data and
# sets `slice` to the headless run's options for `$1` ticks from the twirl's
# first tick (VIDEO_SLICE_TICKS overrides), the show's busiest picture.
# Needs $build, $demo and $work.
"$build/datakit" make "$work/data" >/dev/null
# The twirl's first tick, from a frame log of the run from there.
"$demo" --headless -C "$work/data" --from twirl --to credits --frame-log "$work/start.tsv" >/dev/null 2>&1
start=$(sed -n 2p "$work/start.tsv" | cut -f1)
[ -n "$start" ] || { echo "cannot find the twirl's first tick" >&2; exit 1; }
slice=(--headless -C "$work/data" --from twirl --to "$((start + ${VIDEO_SLICE_TICKS:-$1}))")
