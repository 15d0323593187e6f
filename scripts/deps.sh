#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    qt6-base-dev qt6-translations-l10n libgl-dev libx11-dev fonts-liberation2
    libvterm-dev
    libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
    z80asm pasmo
    socat telnet
    dpkg-dev file desktop-file-utils groff-base
    poppler-utils
)
if [[ "${1:-}" == "--gui-tools" ]]; then
    packages+=(xvfb x11-apps imagemagick xdotool)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
