#!/usr/bin/env bash
# Fuzzes velmora's input readers and resolve-and-validate step with libFuzzer (clang 14) under the
# address and undefined-behaviour sanitizers: every input must be refused or accepted within five
# seconds, without a crash or a sanitizer report. The seeds are examples/droplet's files, with its
# peak list whole and cut to its first frames, and with the stored table asked for.
#
# Usage: bash tools/fuzz_inputs.sh [SECONDS]   (default 300; the corpus and any crash file stay in
#        build-fuzz/, and the last lines of the run tell how many inputs ran)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}

bash tools/install-dependencies.sh clang-14 libclang-rt-14-dev libomp-14-dev

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_inputs -j"$(nproc)" >build-fuzz/build.log 2>&1 ||
    { cat build-fuzz/build.log >&2; exit 1; }

corpus=build-fuzz/corpus
mkdir -p "$corpus"
example=examples/droplet
seed() { # seed NAME PEAKS-COMMAND [SED-SCRIPT-FOR-ADVANCED.IN]
    {
        cat "$example/parameters.in"
        printf '\n%%%%%%%%\n'
        sed "${3:-}" "$example/advanced.in"
        printf '\n%%%%%%%%\n'
        eval "$2"
    } >"$corpus/$1"
}
seed droplet-two-frames "head -n 41 $example/peaks.txt"
seed droplet-whole "cat $example/peaks.txt"
seed droplet-stored-table "head -n 41 $example/peaks.txt" "14s/.*/1, 595, 655/"
seed droplet-known "head -n 41 $example/peaks-exact.txt" "17s/.*/1/"
seed droplet-reduced "head -n 41 $example/peaks.txt" "6s/.*/1/"

# Refusals of impossible sizes (a medium polynomial of degree 2^31 - 1) are memory failures by
# design: they may ask for 16 GiB, which the sanitizer's allocator is let to refuse.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-fuzz/fuzz_inputs "$corpus" -timeout=5 -max_total_time="$seconds" -max_len=16384 \
    -rss_limit_mb=4096 -malloc_limit_mb=32768 -print_final_stats=1 -artifact_prefix=build-fuzz/ 2>&1 | tee build-fuzz/fuzz.log | grep -E "^(#[0-9]+ *(DONE|INITED)|Done|stat::|==[0-9]+==ERROR|SUMMARY|ALARM|Test unit written)" || true
grep -q -E "^Done [0-9]+ runs" build-fuzz/fuzz.log
