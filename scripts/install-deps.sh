#!/usr/bin/env bash
# The single list of Debian packages the project needs.
#   install-deps.sh          build and run
#   install-deps.sh --test   build, run and test (adds the test peers and tools)
#   install-deps.sh --bench  the same and the benchmarks' reference libraries
set -euo pipefail

BUILD_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config mold
    libboost-all-dev
    libssl-dev openssl
    libxerces-c-dev libxalan-c-dev
    libjsoncpp-dev
    libssh-dev
    gsoap libgsoap-dev
    uuid-dev
    libcrypto++-dev
    libswscale-dev libavutil-dev libopencv-core-dev libopencv-dnn-dev libopencv-imgproc-dev
    qtbase5-dev qttools5-dev qttools5-dev-tools fonts-crosextra-carlito
)

TEST_PACKAGES=(
    libgtest-dev libgmock-dev
    iproute2 util-linux
    libxml2-utils xsltproc libxml2-dev
    locales
    lighttpd lighttpd-mod-openssl apache2
    libcurl4-openssl-dev libtiff-dev
    onvif-tools curl libxerces-c-samples
    tshark socat minidlna avahi-daemon avahi-utils dbus-daemon
    ffmpeg x265 libopenjp2-tools gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-base gstreamer1.0-libav gir1.2-gst-rtsp-server-1.0
    python3-gst-1.0 python3-gi stunnel4 sox vlc-bin vlc-plugin-base
    clang libclang-rt-14-dev
    xvfb xauth xdotool imagemagick python3
    python3-pyftpdlib python3-websockets
    python3-scipy
    stress-ng
    jq
    openssh-server openssh-client
    python3-onnx python3-numpy
)

BENCH_PACKAGES=(
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    libavcodec-dev libavformat-dev libyuv-dev
    libdlib-dev
    valgrind
)

# Servers the tests start themselves, in their own namespaces; installing them
# must neither start them on this machine's network nor leave them enabled.
PEER_SERVICES=(lighttpd apache2 avahi-daemon minidlna openssh-server)

packages=("${BUILD_PACKAGES[@]}")
if [[ "${1:-}" == "--test" || "${1:-}" == "--bench" ]]; then
    packages+=("${TEST_PACKAGES[@]}")
fi
if [[ "${1:-}" == "--bench" ]]; then
    packages+=("${BENCH_PACKAGES[@]}")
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
# A policy that refuses every service start covers the install.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [[ ! -e "$policy" ]]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" > /dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
fi
status=0
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
[[ -n "$own_policy" ]] && $SUDO rm -f "$policy"
[[ $status -ne 0 ]] && exit $status
# Nor at the next boot: the peers this run installed stay off as services.
if command -v systemctl > /dev/null 2>&1; then
    for service in "${PEER_SERVICES[@]}"; do
        for p in "${missing[@]}"; do
            if [[ "$p" == "$service" ]]; then
                unit="$service"
                [[ "$service" == openssh-server ]] && unit=ssh
                $SUDO systemctl disable --now "$unit" > /dev/null 2>&1 || true
                [[ "$service" == avahi-daemon ]] && $SUDO systemctl disable --now avahi-daemon.socket > /dev/null 2>&1 || true
            fi
        done
    done
fi
exit 0
