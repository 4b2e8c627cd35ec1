#!/usr/bin/env bash
# Installs what is missing and brings the release build in build/release up
# to date (the programs, no tests). Prints the build folder on standard
# output; the build's own output goes to standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTARSEL_BUILD_GUI=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >&2
echo "$build"
