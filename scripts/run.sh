#!/usr/bin/env bash
# Installs what is needed, builds in Release and starts the desktop program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLAN_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"
program="$build/pathmere/Pathmere"
if [[ -x "$program" ]]; then
    exec "$program" "$@"
fi
echo "Built Lanbase in $build. The desktop program Pathmere is not part of this build yet; nothing to start."
