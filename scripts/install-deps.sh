#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Tarsel.
# Only what is missing is installed; sudo is used when not running as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-translations-l10n
  libgtest-dev
  # JSON export and import of the knowledge base
  nlohmann-json3-dev
  # UTF-8 decoding of what the terminal front end shows
  libutf8proc-dev
  fonts-dejavu-core
  # the icons, the Debian package and its checks
  librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream
  # The window font's stand-in (see default_font() in aux_windows/pickers.cpp).
  fonts-liberation2
  # the style check of the test command (scripts/lint.sh)
  clang-format-14
)
if [ "${TARSEL_WITH_XVFB:-0}" = 1 ]; then
  packages+=(xvfb xauth)
fi
# The in-memory RTF benchmark (bench/rtf_reader_bench.cpp) uses Google Benchmark.
if [ "${TARSEL_WITH_BENCH:-0}" = 1 ]; then
  packages+=(libbenchmark-dev)
fi

# scripts/lint.sh --tidy
if [ "${TARSEL_WITH_TIDY:-0}" = 1 ]; then
  packages+=(clang-tidy-14)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq >&2
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2
