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
    tshark socat minidlna avahi-daemon avahi-utils dbus-daemon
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
# The test peers (avahi-daemon, minidlna) are services: the tests start them in
# their own namespaces, and installing them must not start them on this
# machine's network. A policy that refuses every start covers the install.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [[ "${1:-}" == "--test" && ! -e "$policy" ]]; then
    own_policy="$policy"
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    trap '$SUDO rm -f "$own_policy"' EXIT
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# Nor at the next boot: the peers this run installed stay off as services.
if [[ "${1:-}" == "--test" ]] && command -v systemctl >/dev/null 2>&1; then
    for p in "${missing[@]}"; do
        case "$p" in
        avahi-daemon) $SUDO systemctl disable avahi-daemon.service avahi-daemon.socket >/dev/null 2>&1 || true ;;
        minidlna) $SUDO systemctl disable minidlna.service >/dev/null 2>&1 || true ;;
        esac
    done
fi
