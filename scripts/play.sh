#!/usr/bin/env bash
# Builds everything (installing what is missing) and plays the demo game in a window.
# Extra arguments go to the player, e.g. scripts/play.sh --headless --frames 300.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"
game="$root/build/demo-game"
"$root/build/velt-tool" build-game "$root/demo" "$game"
exec "$root/build/velt" "$game" "$@"
