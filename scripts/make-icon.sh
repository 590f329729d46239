#!/usr/bin/env bash
# Draws the application icon (resources/icons/vexadict.png) with ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -size 256x256 xc:none \
    -fill '#2b5797' -draw 'roundrectangle 8,8 248,248 40,40' \
    -fill '#ffffff' -draw 'rectangle 52,56 92,72' -draw 'rectangle 70,72 76,184' \
    -draw 'rectangle 76,110 112,116' -draw 'rectangle 76,178 112,184' \
    -draw 'rectangle 112,104 150,122' -draw 'rectangle 112,172 150,190' \
    -fill none -stroke '#f0c419' -strokewidth 14 -draw 'circle 176,112 176,152' \
    -draw 'line 204,140 232,168' \
    resources/icons/vexadict.png
# The hicolor theme's fixed sizes, scaled down from the drawing; the SVG beside it is the
# scalable icon.
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "resources/icons/hicolor/${size}x${size}"
    convert resources/icons/vexadict.png -filter Lanczos -resize "${size}x${size}" \
        "PNG32:resources/icons/hicolor/${size}x${size}/vexadict.png"
done
