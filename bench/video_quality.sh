#!/usr/bin/env bash
# What the lossy video encodings give on a slice of the show: the file's
# size, and its PSNR and SSIM against the lossless frames of the same slice,
# with the encoding's wall time.  The slice is 2,500 ticks of the twirl
# (VIDEO_SLICE_TICKS) at the default 1440x1080, its busiest picture.
#   bench/video_quality.sh [BUILD] [LEVEL...]   (levels of --video-quality;
#   none: the default encoding of each type; VIDEO_TYPES="mp4" for one type)
# Prints one line per file: type, level, bytes, PSNR (dB), SSIM, seconds.
set -euo pipefail
build=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
levels=("$@")
[ ${#levels[@]} -eq 0 ] && levels=(default)
demo="$build/demo"
[ -x "$demo" ] || { echo "no $demo: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/twirl_slice.sh" 2500

"$demo" "${slice[@]}" --video-out "$work/lossless.mkv" >/dev/null 2>&1
# Both sides as full-range RGB planes: the lossy file's BT.709 limited range
# undone as a player would, so that the figures compare what a viewer sees;
# frames are paired by their number (the lossless file keeps milliseconds).
# One pass gives both figures: "PSNR SSIM".
compare() {
  local said
  said=$(ffmpeg -nostdin -i "$1" -i "$work/lossless.mkv" -lavfi \
    "[0:v]setpts=N/(70*TB),scale=in_color_matrix=bt709:in_range=tv:flags=neighbor,format=gbrp,split[a1][a2];[1:v]setpts=N/(70*TB),format=gbrp,split[b1][b2];[a1][b1]psnr[p];[a2][b2]ssim[s]" \
    -map '[p]' -f null - -map '[s]' -f null - 2>&1)
  echo "$(grep -o 'average:[0-9.inf]*' <<<"$said" | tail -1 | cut -d: -f2) $(grep -o 'All:[0-9.]*' <<<"$said" | tail -1 | cut -d: -f2)"
}
for type in ${VIDEO_TYPES:-mp4 webm}; do
  for level in "${levels[@]}"; do
    file="$work/slice-$level.$type"
    quality=()
    [ "$level" != default ] && quality=(--video-quality "$level")
    start=$(date +%s.%N)
    "$demo" "${slice[@]}" --video-out "$file" "${quality[@]}" >/dev/null 2>&1
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    bytes=$(stat -c %s "$file")
    read -r psnr ssim <<<"$(compare "$file")"
    printf '%s\t%s\t%d\t%s\t%s\t%.1f\n' "$type" "$level" "$bytes" "$psnr" "$ssim" "$seconds"
  done
done
