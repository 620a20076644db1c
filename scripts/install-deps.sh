#!/usr/bin/env bash
# The single list of Debian packages the project needs.
#   install-deps.sh          build and run
#   install-deps.sh --test   build, run and test (adds the test peers and tools)
set -euo pipefail

BUILD_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    libboost-all-dev
    libssl-dev openssl
    libxerces-c-dev libxalan-c-dev
    libjsoncpp-dev
    uuid-dev
)

TEST_PACKAGES=(
    libgtest-dev libgmock-dev
    iproute2 util-linux
    libxml2-utils
    locales
)

packages=("${BUILD_PACKAGES[@]}")
if [[ "${1:-}" == "--test" ]]; then
    packages+=("${TEST_PACKAGES[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

SUDO=""
[[ "$(id -u)" -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
