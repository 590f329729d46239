#!/usr/bin/env bash
# Builds the Debian package of build/ and starts the packaged program headless on a sample.
# With --install the package is installed with dpkg -i, as on CI's machine (as root);
# otherwise it is unpacked into a temporary folder, which leaves the machine as it was.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing_packages
build_dir="$vexadict_root/build"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXADICT_BUILD_BENCHMARKS=OFF
rm -f "$build_dir"/vexadict_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb="$(ls "$build_dir"/vexadict_*.deb)"
echo "Built $deb"

if [ "${1:-}" = --install ]; then
    dpkg -i "$deb"
    prefix=/usr
    # The triggers of shared-mime-info compiled the program's types into the database.
    test -f /usr/share/mime/application/x-halcon-dict.xml
else
    unpacked="$(mktemp -d)"
    trap 'rm -rf "$unpacked"' EXIT
    dpkg-deb -x "$deb" "$unpacked"
    prefix="$unpacked/usr"
fi

"$prefix/bin/vexadict" --version
desktop-file-validate "$prefix/share/applications/vexadict.desktop"
# The start-up probe reports the shown window and quits.
output="$(HALCONROOT="$prefix/lib/vexadict/halcon-standin" HALCONARCH=x64-linux \
    QT_QPA_PLATFORM=offscreen LD_PRELOAD="$build_dir/tests/app/libvexadict_startup_probe.so" \
    timeout 60 "$prefix/bin/vexadict" "$vexadict_root/samples/plate_results.json")"
echo "$output"
case "$output" in
window*"plate_results.json — vexadict"*) echo "The packaged program shows the sample." ;;
*)
    echo "The packaged program did not show the sample." >&2
    exit 1
    ;;
esac
