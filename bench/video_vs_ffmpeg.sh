#!/usr/bin/env bash
# The video export beside ffmpeg's own command line encoding the same frames
# with the same settings: a slice of the twirl (VIDEO_SLICE_TICKS, 1,000 by
# default) at 1440x1080, exported by the show to .mp4, and the same slice's
# frames, decoded beforehand to raw YUV in memory (/dev/shm), encoded by
# `ffmpeg` with the default encoding's x264 and AAC settings.  Both run on
# the CPUs this script may use (run it under `taskset -c 0-4` for five).
#   bench/video_vs_ffmpeg.sh [BUILD]
# Prints the wall time of each, and the ratio of ffmpeg's to the export's
# less the show's own run.
set -euo pipefail
build=${1:-build}
demo="$build/demo"
[ -x "$demo" ] || { echo "no $demo: build first" >&2; exit 1; }
work=$(mktemp -d)
raw=$(mktemp -d -p /dev/shm)
trap 'rm -rf "$work" "$raw"' EXIT
source "$(dirname "$0")/twirl_slice.sh" 1000

# The same frames and sound, lossless, then as the encoder's input.
"$demo" "${slice[@]}" --video-out "$work/lossless.mkv" --audio-out "$work/music.wav" >/dev/null 2>&1
ffmpeg -nostdin -loglevel error -i "$work/lossless.mkv" -vf scale=out_color_matrix=bt709:out_range=tv \
  -pix_fmt yuv420p -f rawvideo "$raw/frames.yuv"

seconds() { local from=$1; echo "$(date +%s.%N) - $from" | bc; }
# The show alone over the slice (the run up to it unseen, then the slice),
# which the export includes.
from=$(date +%s.%N)
"$demo" "${slice[@]}" >/dev/null 2>&1
alone=$(seconds "$from")
from=$(date +%s.%N)
"$demo" "${slice[@]}" --video-out "$work/show.mp4" >/dev/null 2>&1
ours=$(seconds "$from")
from=$(date +%s.%N)
ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt yuv420p -s 1440x1080 -r 70 -i "$raw/frames.yuv" \
  -i "$work/music.wav" -c:v libx264 -preset superfast -x264-params mbtree=1:rc-lookahead=10:bframes=1 -crf 22 \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:a aac -b:a 192k "$work/ffmpeg.mp4"
theirs=$(seconds "$from")
printf 'the show alone\t%.2f s\nshow export\t%.2f s\t%d bytes\nffmpeg\t%.2f s\t%d bytes\n' "$alone" "$ours" \
  "$(stat -c %s "$work/show.mp4")" "$theirs" "$(stat -c %s "$work/ffmpeg.mp4")"
printf 'ffmpeg / (export less the show alone)\t%.2f\n' "$(echo "$theirs / ($ours - $alone)" | bc -l)"
