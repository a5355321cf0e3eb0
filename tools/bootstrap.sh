#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs to build, run and test,
# skipping those already installed.
set -euo pipefail

packages=(
    cmake make g++ pkg-config dpkg-dev file
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-serialport-dev libgl-dev
    libsodium-dev libkainjow-mustache-dev libsqlite3-dev zlib1g-dev libxlsxwriter-dev
    poppler-utils python3-openpyxl
    fonts-dejavu-core fonts-noto-ui-core
    qt6-translations-l10n
    postgresql postgresql-client
    # The package: its icons drawn from the SVG, Debian's checks of the .deb and its metadata.
    librsvg2-bin lintian appstream
    # The fuzz targets (tools/fuzz.sh): clang with libFuzzer and the sanitizers' runtimes.
    clang libclang-rt-14-dev
    # The sealing service's tests and package: accounts made and run as (adduser, setpriv).
    adduser util-linux
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
