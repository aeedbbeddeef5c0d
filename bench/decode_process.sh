#!/usr/bin/env bash
# Whole-process decode comparison: `korvu-cli decode FILE --rgba OUT` against a
# small libspng program (bench/spng_decode.c) doing the same job, on large
# photographic designs: 8-bit RGBA, 16-bit RGBA and 8-bit Adam7. Turns are
# interleaved, five each; the figures are medians of wall time, CPU time (user +
# system) and peak resident memory from /usr/bin/time -v, with libspng's peak
# plus the file's size beside ours. Every output is compared byte for byte with
# libspng's.
#
#   bench/decode_process.sh [OTHER_KORVU_CLI]   (run `make build` first)
#
# With OTHER_KORVU_CLI (say, a build of an older commit) it is timed as a third
# contender. Test images are made once with ImageMagick into build/bench-images.
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=${KORVU_CLI:-build/native/cli/korvu-cli}
SPNG=build/native/bench/spng_decode
OTHER=${1:-}
IMAGES=build/bench-images
TURNS=5
mkdir -p "$IMAGES"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Plasma colour with a soft plasma alpha: smooth areas and fine detail, like
# photographic art, at 3450 × 3450 (11.5 in at 300 DPI).
if [[ ! -f $IMAGES/design8.png ]]; then
  echo "making test images (once)..."
  convert -seed 7 -size 3450x3450 plasma:fractal \
    \( -seed 9 -size 3450x3450 plasma:fractal -colorspace gray -blur 0x8 \) \
    -alpha off -compose CopyOpacity -composite "$work/art.miff"
  convert "$work/art.miff" -depth 8 PNG32:"$IMAGES/design8.png"
  convert "$work/art.miff" -depth 16 PNG64:"$IMAGES/design16.png"
  convert "$work/art.miff" -depth 8 -interlace PNG PNG32:"$IMAGES/design8-adam7.png"
fi

# One timed run: prints "wall cpu peakKiB".
timed() {
  /usr/bin/time -v "$@" 2>"$work/time" >/dev/null || { cat "$work/time" >&2; exit 1; }
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = (n == 3 ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2]) }
    /User time/ { user = $2 } /System time/ { sys = $2 } /Maximum resident/ { rss = $2 }
    END { printf "%.3f %.3f %d\n", wall, user + sys, rss }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf "%-18s %-10s %8s %8s %9s\n" image decoder wall_s cpu_s peak_MB
for img in design8 design16 design8-adam7; do
  file=$IMAGES/$img.png
  names=(spng korvu)
  [[ -n $OTHER ]] && names+=(other)
  for ((t = 0; t < TURNS; ++t)); do
    timed "$SPNG" "$file" "$work/spng.raw" >>"$work/$img.spng"
    timed "$CLI" decode "$file" --rgba "$work/korvu.raw" >>"$work/$img.korvu"
    [[ -n $OTHER ]] && timed "$OTHER" decode "$file" --rgba "$work/other.raw" >>"$work/$img.other"
  done
  cmp -s "$work/spng.raw" "$work/korvu.raw" || { echo "$img: korvu-cli output differs from libspng's" >&2; exit 1; }
  for n in "${names[@]}"; do
    wall=$(cut -d' ' -f1 "$work/$img.$n" | median)
    cpu=$(cut -d' ' -f2 "$work/$img.$n" | median)
    rss=$(cut -d' ' -f3 "$work/$img.$n" | median)
    printf "%-18s %-10s %8.3f %8.3f %9.1f\n" "$img" "$n" "$wall" "$cpu" "$(echo "$rss / 1024" | bc -l)"
    echo "$wall" >"$work/$img.$n.wall"
    echo "$rss" >"$work/$img.$n.rss"
  done
  printf "%-18s libspng / korvu = %.2f   (file %.1f MB)\n" "$img" \
    "$(echo "$(cat "$work/$img.spng.wall") / $(cat "$work/$img.korvu.wall")" | bc -l)" \
    "$(echo "$(stat -c %s "$file") / 1048576" | bc -l)"
  # The memory goal: no more than libspng's peak plus the file's size.
  printf "%-18s peak korvu %.1f MB, libspng + file %.1f MB\n" "$img" \
    "$(echo "$(cat "$work/$img.korvu.rss") / 1024" | bc -l)" \
    "$(echo "$(cat "$work/$img.spng.rss") / 1024 + $(stat -c %s "$file") / 1048576" | bc -l)"
done
