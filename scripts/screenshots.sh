#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb with the Openbox window manager, from a fresh
# settings folder, so that each window opens as on a first start:
#   docs/screenshots/viewer.png         an image on a 1280 x 1024 screen
#   docs/screenshots/dark-1366x768.png  a dark palette on a 1366 x 768 screen
#   docs/screenshots/load-error.png     a file that failed to load
# Openbox is installed for this script only; the build and the tests do without it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
VEXADICT_PACKAGES+=(openbox)

install_missing_packages
build_dir="$vexadict_root/build"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXADICT_BUILD_BENCHMARKS=OFF
out_dir="$vexadict_root/docs/screenshots"
mkdir -p "$out_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export HALCONROOT="$build_dir/halcon-standin" HALCONARCH=x64-linux
unset QT_QPA_PLATFORM

# shoot SCREEN OUTPUT PRELOAD PATH: starts the viewer on PATH under a window manager on a
# screen of that size and saves the whole screen.
shoot() {
    local screen="$1" output="$2" preload="$3" path="$4"
    rm -rf "$work/config"
    XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
        openbox >/dev/null 2>&1 &
        sleep 1
        LD_PRELOAD="$1" "$2" "$3" >/dev/null 2>&1 &
        viewer=$!
        sleep 5
        import -window root "$4"
        kill "$viewer"
        wait "$viewer" 2>/dev/null || true
    ' _ "$preload" "$build_dir/bin/vexadict" "$path" "$output"
    echo "Saved $output"
}

shoot 1280x1024 "$out_dir/viewer.png" "" "$vexadict_root/samples/rgb_plasma.png"
shoot 1366x768 "$out_dir/dark-1366x768.png" \
    "$build_dir/tests/screenshots/libvexadict_dark_palette.so" "$vexadict_root/samples/rgba_domain.png"
mkdir -p "$work/broken"
printf '{"inspection": {"passed": true, "score": ' > "$work/broken/cut_short.json"
shoot 1280x800 "$out_dir/load-error.png" "" "$work/broken/cut_short.json"
