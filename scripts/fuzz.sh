#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build/fuzz and
# runs each of them, one after the other, for N seconds (default 10):
#
#   ./scripts/fuzz.sh [--max-len BYTES] [--sanitizers LIST] [SECONDS] [TARGET...]
#
# --sanitizers builds with other sanitizers than address,undefined in
# build/fuzz-LIST ("address", "undefined", or "none" for the coverage
# feedback alone): to see what each costs, or to run them apart.
#
# Each target starts from its stored cases in
# tests/engine/data/fuzz_regressions/<target>/ (fuzz_rtf_round_trip from
# those of fuzz_rtf_reader; plus the files of data/Base/ for the file
# readers) and keeps its growing corpus in build/fuzz/corpus/.
#
# With --max-len the targets run on inputs of up to BYTES: the file readers
# (fuzz_rtf_reader, fuzz_rtf_round_trip, fuzz_plain_lines, fuzz_say_turn)
# start from seeds of about that size made by scripts/fuzz-seeds.py, in a
# corpus of their own (build/fuzz/corpus-BYTES/) that is made afresh for each
# run, so that the figures are those of inputs that size.
#
# Inputs that break a check land in build/fuzz/artifacts/<target>/; copy
# them into the regression folder once the fault is fixed (the engine tests
# replay that folder). The summary gives per target the executions, the
# executions per second and the mean size of the inputs it ended with (its
# corpus and seeds), and with --max-len the executions per second on the
# seeds alone, each run 100 times (the time of a run with none, the
# program's start and end, taken off). The exit status is non-zero when any
# target found something.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
max_len=""
sanitizers="address,undefined"
while [ $# -gt 1 ]; do
  case "$1" in
    --max-len) max_len="$2"; shift 2 ;;
    --sanitizers) sanitizers="$2"; shift 2 ;;
    *) break ;;
  esac
done
seconds="${1:-10}"
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_rtf_reader fuzz_rtf_round_trip fuzz_plain_lines fuzz_keyword_scan fuzz_layout_converter fuzz_say_turn
  fuzz_import fuzz_transcript fuzz_terminal_text)

build="$root/build/fuzz"
[ "$sanitizers" = "address,undefined" ] || build="$root/build/fuzz-$sanitizers"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTARSEL_FUZZ=ON \
  -DTARSEL_FUZZ_SANITIZERS="$sanitizers" -DTARSEL_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build "$build" --target "${targets[@]}" || exit 1

if [ -n "$max_len" ]; then
  seeds="$build/seeds-$max_len"
  rm -rf "$seeds"
  python3 "$root/scripts/fuzz-seeds.py" "$seeds" "$max_len" || exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
status=0
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  extra=()
  # The two RTF targets share their stored cases and seeds.
  cases="$t"
  [ "$t" = fuzz_rtf_round_trip ] && cases=fuzz_rtf_reader
  sources=("$root/tests/engine/data/fuzz_regressions/$cases")
  case "$t" in
    fuzz_rtf_reader|fuzz_rtf_round_trip|fuzz_plain_lines) sources+=("$root/data/Base") ;;
  esac
  if [ -n "$max_len" ]; then
    extra=(-max_len="$max_len")
    case "$t" in
      fuzz_rtf_reader|fuzz_rtf_round_trip|fuzz_plain_lines|fuzz_say_turn)
        corpus="$build/corpus-$max_len/$t"
        rm -rf "$corpus"
        sources=("$seeds/$cases") ;;
    esac
  fi
  mkdir -p "$corpus" "$artifacts"
  existing=()
  for s in "${sources[@]}"; do [ -d "$s" ] && existing+=("$s"); done

  log="$build/$t.log"
  echo "== $t: ${seconds}s${max_len:+, inputs up to $max_len bytes}"
  "$build/fuzz/$t" "$corpus" "${existing[@]}" -max_total_time="$seconds" -timeout=20 "${extra[@]}" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1
  rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  mean=$(find "$corpus" "${existing[@]}" -type f -printf '%s\n' | awk '{ n++; s += $1 } END { if (n) printf "%d", s / n; else print "?" }')
  found=$(find "$artifacts" -type f | wc -l)
  # The pace on the seeds themselves: every input of about --max-len bytes,
  # each run 100 times (the fuzzing run's corpus drifts to smaller inputs).
  seeded=""
  if [ -n "$max_len" ] && [ -d "$seeds/$cases" ]; then
    files=("$seeds/$cases"/*)
    start=$(date +%s.%N)
    "$build/fuzz/$t" -runs=0 "${files[@]}" >/dev/null 2>&1
    idle=$(date +%s.%N)
    "$build/fuzz/$t" -runs=100 "${files[@]}" >/dev/null 2>&1
    end=$(date +%s.%N)
    seeded=$(awk -v n=$(( ${#files[@]} * 100 )) -v a="$start" -v i="$idle" -v b="$end" \
      'BEGIN { printf ", %d exec/s on the seeds", n / ((b - i) - (i - a)) }')
  fi
  if [ $rc -ne 0 ]; then
    status=1
    echo "   FINDING (exit $rc), see $log and $artifacts/"
    grep -m5 -E 'ERROR|CheckFailure|what\(\)|runtime error' "$log" | sed 's/^/   /'
  fi
  summary+=("$t: ${execs:-?} executions, ${rate:-?} exec/s, corpus mean ${mean} bytes${seeded}, exit $rc, $found artifact(s) kept")
done
echo "== summary ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${summary[@]}"
exit $status
