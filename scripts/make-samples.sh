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

# 3D object models and a deep-learning model: a torus mesh (OBJ), a scanned-looking
# hemisphere (binary PCD with intensity and normals) and a small classifier network (ONNX,
# written with Debian's python3-onnx, hence its own interpreter).
/usr/bin/python3 - <<'PY'
import math
import struct

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

with open("torus_mesh.obj", "w") as f:
    f.write("# a torus of 24 x 12 quads\no torus\n")
    rings, sides, big, small = 24, 12, 2.0, 0.6
    for i in range(rings):
        for j in range(sides):
            u, v = 2 * math.pi * i / rings, 2 * math.pi * j / sides
            r = big + small * math.cos(v)
            f.write(f"v {r * math.cos(u):.5f} {r * math.sin(u):.5f} {small * math.sin(v):.5f}\n")
    for i in range(rings):
        for j in range(sides):
            a = i * sides + j + 1
            b = ((i + 1) % rings) * sides + j + 1
            c = ((i + 1) % rings) * sides + (j + 1) % sides + 1
            d = i * sides + (j + 1) % sides + 1
            f.write(f"f {a} {b} {c} {d}\n")

rng = np.random.default_rng(11)
n = 2000
theta = rng.uniform(0, 2 * math.pi, n)
phi = rng.uniform(0, math.pi / 2, n)
normals = np.stack([np.cos(theta) * np.sin(phi), np.sin(theta) * np.sin(phi), np.cos(phi)], 1)
points = 50.0 * normals + rng.normal(0, 0.05, (n, 3))
intensity = (200 * np.cos(phi) + rng.uniform(0, 55, n)).astype(np.float32)
with open("hemisphere_cloud.pcd", "wb") as f:
    f.write(b"# .PCD v0.7 - a scanned hemisphere of radius 50 mm\nVERSION 0.7\n"
            b"FIELDS x y z intensity normal_x normal_y normal_z\nSIZE 4 4 4 4 4 4 4\n"
            b"TYPE F F F F F F F\nCOUNT 1 1 1 1 1 1 1\n"
            + f"WIDTH {n}\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS {n}\nDATA binary\n".encode())
    rows = np.concatenate([points, intensity[:, None], normals], 1).astype("<f4")
    f.write(rows.tobytes())

weights = numpy_helper.from_array(
    np.random.default_rng(3).normal(0, 0.1, (8, 3, 3, 3)).astype(np.float32), "conv1.weight")
bias = numpy_helper.from_array(np.zeros(8, dtype=np.float32), "conv1.bias")
fc = numpy_helper.from_array(
    np.random.default_rng(5).normal(0, 0.1, (8, 4)).astype(np.float32), "fc.weight")
classes = numpy_helper.from_array(np.array([b"good", b"scratch", b"dent", b"stain"], dtype=object),
                                  "class_names")
calibrate = helper.make_graph(
    [helper.make_node("Softmax", ["logits"], ["probabilities_then"], name="softmax", axis=1)],
    "calibrated", [], [helper.make_tensor_value_info("probabilities_then", TensorProto.FLOAT, ["batch", 4])])
raw = helper.make_graph(
    [helper.make_node("Identity", ["logits"], ["probabilities_else"], name="identity")],
    "uncalibrated", [], [helper.make_tensor_value_info("probabilities_else", TensorProto.FLOAT, ["batch", 4])])
nodes = [
    helper.make_node("Conv", ["image", "conv1.weight", "conv1.bias"], ["features"], name="conv1",
                     kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=[1, 1]),
    helper.make_node("Relu", ["features"], ["activated"], name="relu1"),
    helper.make_node("GlobalAveragePool", ["activated"], ["pooled"], name="pool"),
    helper.make_node("Flatten", ["pooled"], ["flat"], name="flatten", axis=1),
    helper.make_node("MatMul", ["flat", "fc.weight"], ["logits"], name="fc"),
    helper.make_node("If", ["use_softmax"], ["probabilities"], name="calibration",
                     then_branch=calibrate, else_branch=raw),
]
graph = helper.make_graph(
    nodes, "defect_classifier",
    [helper.make_tensor_value_info("image", TensorProto.FLOAT, ["batch", 3, 64, 64]),
     helper.make_tensor_value_info("use_softmax", TensorProto.BOOL, [])],
    [helper.make_tensor_value_info("probabilities", TensorProto.FLOAT, ["batch", 4])],
    initializer=[weights, bias, fc, classes])
model = helper.make_model(graph, producer_name="vexadict samples", producer_version="1.0",
                          opset_imports=[helper.make_opsetid("", 13)])
model.doc_string = "A tiny defect classifier for 64 x 64 RGB patches"
helper.set_model_props(model, {"classes": "good, scratch, dent, stain", "input_scale": "1/255"})
onnx.checker.check_model(model)
onnx.save(model, "defect_classifier.onnx")
PY

# Test data: a CMYK JPEG, left half red and right half blue (the other test images are written
# by the tests themselves).
mkdir -p ../tests/data
im -size 16x16 xc:red -size 16x16 xc:blue +append -colorspace CMYK -quality 95 ../tests/data/cmyk.jpg
