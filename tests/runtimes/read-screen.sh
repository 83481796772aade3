#!/usr/bin/env bash
# Reads the text of a screenshot back with tesseract, for the GUI cases' "shows" words:
# the screen in grey, cut to what differs from its empty corners (the bare screen), dark
# text on light whatever the window's colours, enlarged three
# times (a runtime's default font is about 12 pixels high, small for OCR).
# Usage: read-screen.sh SCREENSHOT_PNG     (prints the text read)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: read-screen.sh SCREENSHOT_PNG" >&2; exit 2; }
for tool in convert tesseract; do
  command -v "$tool" >/dev/null || { echo "read-screen: $tool is not installed" >&2; exit 2; }
done
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
convert "$1" -colorspace Gray -fuzz 2% -trim +repage "$tmp/grey.png"
# Mostly dark (HSP3Dish clears to black): negate, so the text is dark on light.
mean=$(convert "$tmp/grey.png" -format '%[fx:mean]' info:)
negate=()
awk -v m="$mean" 'BEGIN { exit !(m < 0.5) }' && negate=(-negate)
convert "$tmp/grey.png" "${negate[@]}" -filter Point -resize 300% "$tmp/read.png"
# One thread: cases run side by side, and tesseract's OpenMP threads, each spinning while it
# waits for the others, would take every core for minutes.
OMP_THREAD_LIMIT=1 tesseract "$tmp/read.png" stdout --psm 11 2>/dev/null
