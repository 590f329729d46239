#!/usr/bin/env bash
# Builds vexadict and starts it on PATH, or on the bundled samples when no PATH is given.
# Without HALCONROOT it uses the stand-in installation from the build. Without a display it
# runs under Xvfb, saves build/screenshot.png and ends. VEXADICT_JOBS sets the number of build
# jobs (default: the number of cores).
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing_packages
build_dir="$vexadict_root/build"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo

target="${1:-$vexadict_root/samples}"
if [ -z "${HALCONROOT:-}" ]; then
    export HALCONROOT="$build_dir/halcon-standin"
    export HALCONARCH=x64-linux
fi
viewer="$build_dir/bin/vexadict"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$viewer" "$target"
fi

echo "No display: running under Xvfb and saving $build_dir/screenshot.png"
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    "$1" "$2" &
    viewer_pid=$!
    sleep 4
    import -window root "$3"
    kill "$viewer_pid"
    wait "$viewer_pid" 2>/dev/null || true
' _ "$viewer" "$target" "$build_dir/screenshot.png"
echo "Saved $build_dir/screenshot.png"
