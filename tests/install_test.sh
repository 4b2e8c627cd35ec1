#!/bin/sh
# The installed programs, as a new user meets them: `cmake --install` into a
# scratch prefix, then both programs started with an empty home folder from a
# folder without Base/.
#   install_test.sh CMAKE BUILD_DIR VERSION CAPTION
set -eu
cmake=$1 build=$2 version=$3 caption=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tarsel bin/tarsel-console \
         share/tarsel/data/Base/Words.Dat share/tarsel/data/Base/Log.Tarsel share/tarsel/data/ReadMe.Txt \
         share/tarsel/data/Sound/KeyBoard.wav share/tarsel/data/Sound/Close.wav \
         share/applications/org.tarsel.Tarsel.desktop share/metainfo/org.tarsel.Tarsel.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.tarsel.Tarsel.svg \
         share/icons/hicolor/48x48/apps/org.tarsel.Tarsel.png \
         share/icons/hicolor/128x128/apps/org.tarsel.Tarsel.png \
         share/icons/hicolor/256x256/apps/org.tarsel.Tarsel.png \
         share/man/man1/tarsel.1.gz share/man/man1/tarsel-console.1.gz \
         share/doc/tarsel/README.md share/doc/tarsel/LICENSE share/doc/tarsel/CHANGELOG.md; do
  [ -s "$prefix/$f" ] || [ "$f" = share/tarsel/data/Base/Log.Tarsel ] || fail "$f not installed"
done
file "$prefix/share/icons/hicolor/48x48/apps/org.tarsel.Tarsel.png" | grep -q '48 x 48' || fail "icon is not 48 x 48"

start=$scratch/start
mkdir "$start"
cd "$start"
# A clean environment: no display, an empty home, no working folder given.
run() {
  home=$1; shift
  env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-}" \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
}

# --help and --version of both need no display and leave the home folder alone.
home=$scratch/home
mkdir "$home"
[ "$(run "$home" "$prefix/bin/tarsel-console" --version </dev/null)" = "tarsel-console $version" ] \
  || fail "tarsel-console --version"
[ "$(run "$home" "$prefix/bin/tarsel" --version </dev/null)" = "tarsel $version" ] || fail "tarsel --version"
run "$home" "$prefix/bin/tarsel" --help </dev/null | grep -q '^Usage: tarsel ' || fail "tarsel --help"
status=0
run "$home" "$prefix/bin/tarsel" --no-such-option </dev/null 2>"$scratch/err" || status=$?
[ "$status" = 2 ] && grep -q "unknown option '--no-such-option'" "$scratch/err" || fail "tarsel: unknown option"
[ -z "$(ls -A "$home")" ] || fail "--help or --version wrote into the home folder"

# The terminal front end's first run fills the per-user folder and learns
# (the second turn of a run files its phrase under the first reply).
work=$home/.local/share/tarsel/work
printf 'фиолетовый жираф\nзелёный слон\n' | run "$home" "$prefix/bin/tarsel-console" >"$scratch/out" \
  || fail "first run failed"
[ "$(wc -l <"$scratch/out")" = 2 ] || fail "first run: expected two replies"
for f in Base/Words.Dat Base/W1.Dat Base/W2.Dat Base/Log.Tarsel Sound/KeyBoard.wav ReadMe.Txt; do
  [ -f "$work/$f" ] || fail "per-user folder lacks $f"
done
cmp -s "$work/Base/Words.Dat" "$prefix/share/tarsel/data/Base/Words.Dat" && fail "nothing was learned"
cp "$work/Base/Words.Dat" "$scratch/learned"
[ -z "$(ls -A "$home/.local/share/tarsel" | grep -v '^work$' | grep -v '^drives$' || true)" ] \
  || fail "a temporary copy was left beside the working folder"
[ ! -e "$start/Base" ] || fail "the start folder was written"

# The second run finds the folder and keeps what was learned.
run "$home" "$prefix/bin/tarsel-console" --no-log </dev/null || fail "second run failed"
cmp -s "$work/Base/Words.Dat" "$scratch/learned" || fail "the second run changed the knowledge base"
run "$home" "$prefix/bin/tarsel-console" --print-log | grep -q '^USER:     Зелёный слон\.$' \
  || fail "the log lacks the first run's turn"

# The window program starts offscreen in its own freshly filled folder and
# shows its caption once the start-up load has run.
home2=$scratch/home2
mkdir "$home2"
run "$home2" env QT_QPA_PLATFORM=offscreen TARSEL_STARTUP_REPORT="$scratch/report" \
    timeout 60 "$prefix/bin/tarsel" </dev/null || fail "tarsel did not start"
[ "$(sed -n 1p "$scratch/report")" = "$caption" ] || fail "caption: $(sed -n 1p "$scratch/report")"
[ "$(sed -n 2p "$scratch/report")" = "Загрузка окончена" ] || fail "start-up load: $(sed -n 2p "$scratch/report")"
sed -n 3p "$scratch/report" | grep -q '^Загружено фраз выученных программой: [0-9][0-9]*$' \
  || fail "status count: $(sed -n 3p "$scratch/report")"
[ -f "$home2/.local/share/tarsel/work/Sound/Close.wav" ] || fail "tarsel did not fill its working folder"
echo "install test passed"
