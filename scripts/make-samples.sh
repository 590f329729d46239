#!/usr/bin/env bash
# Regenerates the demo files in samples/ with ImageMagick and Python. The files are committed;
# run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/../samples"

# Strips metadata such as creation dates, so that regenerating changes no file needlessly.
im() {
    local args=("$@")
    local output="${args[-1]}"
    unset 'args[-1]'
    convert "${args[@]}" -strip "$output"
}

# Images: 8-bit grey, RGB, RGBA with a round domain, grey with a rectangular domain, 16-bit and float TIFFs, a multi-page
# TIFF, a JPEG 2000 and a JPEG.
im -size 160x120 gradient:black-white -rotate 90 -resize 160x120! \
    -define png:color-type=0 -define png:bit-depth=8 gray_gradient.png
im -seed 7 -size 160x120 plasma:fractal -define png:color-type=2 -define png:bit-depth=8 rgb_plasma.png
im rgb_plasma.png \( -size 160x120 xc:black -fill white -draw 'circle 80,60 80,12' \) \
    -alpha off -compose CopyOpacity -composite PNG32:rgba_domain.png
im gray_gradient.png \( -size 160x120 xc:black -fill white -draw 'rectangle 20,20 139,99' \) \
    -alpha off -compose CopyOpacity -composite -define png:color-type=4 gray_alpha.png
im -size 128x96 gradient:'gray(2%)'-'gray(60%)' -depth 16 -define tiff:photometric=min-is-black \
    -compress zip depth_16bit.tif
im -size 128x96 radial-gradient:white-black -colorspace Gray -depth 32 \
    -define quantum:format=floating-point -compress zip height_float.tif
im -size 96x72 xc:'rgb(200,40,40)' -size 96x72 xc:'rgb(40,200,40)' -size 96x72 xc:'rgb(40,40,200)' \
    -depth 8 -compress lzw pages_multi.tif
im rgb_plasma.png -quality 90 rgb_plasma.jpg
im rgb_plasma.png rgb_plasma.jp2

# An image sequence whose frames lie in a subfolder, so that they do not crowd the folder view.
mkdir -p frames
for i in 1 2 3 4; do
    im -size 120x90 xc:'gray(20%)' -fill white -draw "circle $((i * 24)),45 $((i * 24)),60" \
        -define png:color-type=0 "frames/frame_$i.png"
done
printf '# four frames of a moving spot\nframes/frame_1.png\nframes/frame_2.png\nframes/frame_3.png\nframes/frame_4.png\n' > spot.seq

python3 - <<'PY'
import json, random

plate_results = {
    "name": "plate inspection",
    "version": 3,
    "passed": True,
    "operator": None,
    "tolerance_mm": 0.05,
    "images": {"overview": "rgb_plasma.png", "depth": "depth_16bit.tif", "mask": "rgba_domain.png"},
    "calibration": {"focal_length": 0.0162, "pixel_size": [5.5e-6, 5.5e-6], "distortion": [-0.21, 0.03, 0.0]},
    "measurements": [
        {"id": i + 1, "label": f"hole {i + 1}", "diameter_mm": round(4.0 + 0.01 * i, 3),
         "position": [round(10.5 * i, 2), round(3.25 * i, 2)], "ok": i != 2,
         "image": "gray_gradient.png"}
        for i in range(5)
    ],
    "tags": ["steel", "batch 17", "line B"],
    "matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
}
with open("plate_results.json", "w") as f:
    json.dump(plate_results, f, indent=2)
    f.write("\n")

rng = random.Random(4)
with open("large_tuple.json", "w") as f:
    json.dump({"description": "250000 sampled heights in micrometres",
               "heights": [rng.randrange(1000) for _ in range(250000)]}, f, separators=(",", ":"))
    f.write("\n")
PY

# Test data: a CMYK JPEG, left half red and right half blue (the other test images are written
# by the tests themselves).
mkdir -p ../tests/data
im -size 16x16 xc:red -size 16x16 xc:blue +append -colorspace CMYK -quality 95 ../tests/data/cmyk.jpg
