#!/usr/bin/env bash
# Installs what is missing, builds Tarsel and starts it. The program chooses
# its working folder itself ($TARSEL_HOME, else ~/.local/share/tarsel/work)
# and fills it from data/ on the first run; later runs keep what the bot
# learned. Arguments go to the program; --console starts tarsel-console.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build-release.sh")

# Started from the repository's root, which holds no Base/: the program never
# takes the repository's own data/ for a working folder.
cd "$root"
program="$build/tarsel"
[ "${1:-}" = "--console" ] && { shift; program="$build/app/tarsel-console"; }
exec "$program" "$@"
