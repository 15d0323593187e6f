#!/usr/bin/env bash
# Installs what is missing, builds the emulator and its firmware (not the tests, benchmarks or the runner:
# ./test.sh builds everything) and starts it with the bundled firmware.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the targets this script starts, of those the configuration has.
available=$(cmake --build "$build" --target help)
targets=()
for target in vektrainer vek_firmware; do
    if grep -qE "^(\.\.\. )?$target(:|$)" <<< "$available"; then
        targets+=("$target")
    fi
done
if [[ ${#targets[@]} -gt 0 ]]; then
    cmake --build "$build" --target "${targets[@]}"
fi

app="$build/app/vektrainer"
if [[ ! -x "$app" ]]; then
    echo "The build has no $app (was it configured with -DVEK_BUILD_GUI=OFF?)." >&2
    exit 1
fi
app=$(realpath "$app")
# File names given to this script are relative to where it was started, not to the firmware folder.
args=()
for arg in "$@"; do
    if [[ "$arg" == -* ]]; then
        args+=("$arg")
    else
        args+=("$(realpath -m "$arg")")
    fi
done
set -- "${args[@]+"${args[@]}"}"
# The emulator reads its ROM images from the current directory and loads the program named on the
# command line, so it runs in the folder where the firmware was assembled. Arguments given to this
# script replace the demo program.
if [[ -d "$build/firmware" ]]; then
    cd "$build/firmware"
fi
if [[ $# -eq 0 ]]; then
    if [[ -f demo.hex ]]; then
        set -- demo.hex
    else
        echo "No demo program in $build/firmware yet: starting without a program file (Power then looks for CAMEL80A.HEX)."
    fi
fi
exec "$app" "$@"
