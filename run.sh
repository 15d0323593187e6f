#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the emulator with the bundled firmware.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

app="$build/app/vektrainer"
if [[ ! -x "$app" ]]; then
    echo "Built everything; the application window is not part of this build yet."
    exit 0
fi
app=$(realpath "$app")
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
