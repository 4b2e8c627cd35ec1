#!/usr/bin/env bash
# Builds the Debian package in build/release and checks it: the files it
# holds, its control fields and lintian's verdict (errors fail the script).
# Prints the package's path on standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build-release.sh")
rm -f "$build"/tarsel_*.deb
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/tarsel_*.deb)
deb=${debs[0]}
fail() { echo "package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Tarsel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(basename "$deb")" = "tarsel_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected name $deb"

listing=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}')
expected=(
  ./usr/bin/tarsel ./usr/bin/tarsel-console
  ./usr/share/applications/org.tarsel.Tarsel.desktop
  ./usr/share/metainfo/org.tarsel.Tarsel.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/org.tarsel.Tarsel.svg
  ./usr/share/icons/hicolor/48x48/apps/org.tarsel.Tarsel.png
  ./usr/share/icons/hicolor/128x128/apps/org.tarsel.Tarsel.png
  ./usr/share/icons/hicolor/256x256/apps/org.tarsel.Tarsel.png
  ./usr/share/man/man1/tarsel.1.gz ./usr/share/man/man1/tarsel-console.1.gz
  ./usr/share/doc/tarsel/README.md ./usr/share/doc/tarsel/LICENSE ./usr/share/doc/tarsel/CHANGELOG.md
  ./usr/share/doc/tarsel/copyright ./usr/share/doc/tarsel/changelog.gz
  ./usr/share/lintian/overrides/tarsel
  ./usr/share/tarsel/data/ReadMe.Txt
)
for name in Words W1 W2 Povtor X BigString Pause; do expected+=("./usr/share/tarsel/data/Base/$name.Dat"); done
expected+=(./usr/share/tarsel/data/Base/Log.Tarsel)
for name in KeyBoard Button1 Button2 Button3 CpuSound Close; do expected+=("./usr/share/tarsel/data/Sound/$name.wav"); done
for f in "${expected[@]}"; do
  grep -q " $f\$" <<<"$listing" || fail "$f is not in the package"
done
# Everything belongs to root; programs 0755, other files 0644.
grep -v '^[-d]rw[-x]r-[-x]r-[-x] root/root ' <<<"$listing" && fail "unexpected owner or mode (above)"
[ "$(grep -c ' \./usr/bin/.' <<<"$listing")" = 2 ] || fail "unexpected programs in usr/bin"

control=$(dpkg-deb -f "$deb")
echo "$control" >&2
grep -q '^Depends: .*libqt6widgets6' <<<"$control" || fail "Depends lacks the Qt libraries"
grep -q '^Depends: .*fonts-liberation2' <<<"$control" || fail "Depends lacks the window font"
grep -qx 'Recommends: qt6-wayland, qt6-translations-l10n' <<<"$control" || fail "Recommends"
grep -q '^Section: ' <<<"$control" && grep -q '^Maintainer: .*<.*@.*>' <<<"$control" || fail "Section or Maintainer"

# lintian: errors fail, everything it says is shown.
lintian_out=$(lintian --display-info --pedantic --allow-root "$deb" 2>&1 || true)
echo "lintian:" >&2
echo "${lintian_out:-(no tags)}" >&2
grep -q '^E: ' <<<"$lintian_out" && fail "lintian reports errors"
echo "$deb"
