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
# The emulator reads its ROM images from the current directory and loads the program named on the
# command line, so it runs in the folder where the firmware was assembled.
cd "$build/firmware"
exec "../app/vektrainer" "$@" demo.hex
