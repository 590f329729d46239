# Shared by the scripts in this folder: the Debian packages the build, the tests and the
# viewer need, a function that installs the missing ones, and the job count. VEXADICT_JOBS sets
# how many compile and test jobs run at once (default: the number of cores), for machines
# with few cores or shared with other builds.
VEXADICT_PACKAGES=(
    cmake g++ make ninja-build pkg-config
    clang-14 libfuzzer-14-dev
    qt6-base-dev libgl-dev qt6-image-formats-plugins
    libsimdjson-dev libtiff-dev libopenjp2-7-dev libpng-dev zlib1g-dev libjpeg-dev
    liblzf-dev libassimp-dev libonnx-dev libprotobuf-dev python3-onnx libocct-data-exchange-dev
    fonts-dejavu-core fonts-wqy-microhei
    xvfb xauth imagemagick
    clang-format git
    desktop-file-utils libxml2-utils shared-mime-info dpkg-dev
)

vexadict_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Parallel jobs for builds and tests; VEXADICT_JOBS caps them on a shared machine.
vexadict_jobs="${VEXADICT_JOBS:-$(nproc)}"

install_missing_packages() {
    local missing=()
    for package in "${VEXADICT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -eq 0 ]; then
        :
    elif command -v sudo >/dev/null 2>&1; then
        apt=(sudo env DEBIAN_FRONTEND=noninteractive apt-get)
    else
        echo "Please install these Debian packages: ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    "${apt[@]}" update -qq
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [CMAKE_ARGS...]
configure_and_build() {
    local build_dir="$1"
    shift
    cmake -S "$vexadict_root" -B "$build_dir" -G Ninja "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$vexadict_jobs"
}

# Fails when a tracked C++ source differs from what clang-format makes of it (.clang-format).
check_formatting() {
    git -C "$vexadict_root" ls-files -z '*.cpp' '*.h' \
        | (cd "$vexadict_root" && xargs -0 clang-format --dry-run --Werror)
}
