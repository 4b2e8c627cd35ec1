#!/usr/bin/env bash
# Installs what is missing, builds Tarsel and starts it. The program chooses
# its working folder itself ($TARSEL_HOME, else ~/.local/share/tarsel/work)
# and fills it from data/ on the first run; later runs keep what the bot
# learned. Arguments go to the program; --console starts tarsel-console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTARSEL_BUILD_GUI=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >&2

# Started from the repository's root, which holds no Base/: the program never
# takes the repository's own data/ for a working folder.
cd "$root"
program="$build/tarsel"
[ "${1:-}" = "--console" ] && { shift; program="$build/app/tarsel-console"; }
exec "$program" "$@"
