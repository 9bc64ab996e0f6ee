#!/usr/bin/env bash
# Fuzzes velmora's input readers and resolve-and-validate step with libFuzzer (clang 14) under the
# address and undefined-behaviour sanitizers: every input must be refused or accepted within five
# seconds, without a crash or a sanitizer report. Two targets:
#   inputs    the legacy files (parameters.in, advanced.in, the peak list); seeds: examples/droplet's
#             files, with its peak list whole and cut to its first frames, and with the stored table
#             asked for;
#   keywords  velmora.toml and a peak list; seeds: the example's settings as a keyword file, with
#             "auto" steps, a stored table, the reduced search, a CSV peak list and a unit in a comment.
#
# Usage: bash tools/fuzz_inputs.sh [SECONDS] [TARGET...]   (default 300 seconds for each of both
#        targets; the corpora and any crash file stay in build-fuzz/, and the last lines of each run
#        tell how many inputs ran)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
((${#targets[@]} > 0)) || targets=(inputs keywords)

bash tools/install-dependencies.sh clang-14 libclang-rt-14-dev libomp-14-dev

mkdir -p build-fuzz
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log >&2; exit 1; }

example=examples/droplet
separator() { printf '\n%%%%%%%%\n'; }

# The legacy target: "parameters.in", "advanced.in" and the peak list, separated by lines of "%%%%".
seed_inputs() { # seed_inputs NAME PEAKS-COMMAND [SED-SCRIPT-FOR-ADVANCED.IN]
    {
        cat "$example/parameters.in"
        separator
        sed "${3:-}" "$example/advanced.in"
        separator
        eval "$2"
    } >"$corpus/$1"
}

# The keyword target: velmora.toml, a line of "%%%%", the peak list.
keywords() {
    cat <<'EOF'
[files]
peak_list = "peaks.txt"
results = "droplet"
[frames]
first_frame = 1
last_frame = -1
frame_step = 1
[search]
radius_min = 4900.0
radius_max = 5100.0 # nm
radius_step = 2.0
ri_min = 1.323
ri_max = 1.343
ri_step = 9e-04
dispersion_min = 0.0
dispersion_max = 16.0
dispersion_step = 2.0
mode_order_min = 1
mode_order_max = 2
[ri_function]
ri_degree = 1
reference_wavelength = 625.0
ri_form = "series"
[medium]
medium_ri = [1.00027]
[options]
reduced_search = false
reduced_radius_halfwidth = 0.01
reduced_ri_halfwidth = 0.01
known_assignments = false
grid_only = false
[mode_table]
mode_table = "build"
mode_table_file = "mode-table.dat"
mode_table_wavelength_min = 595.0
mode_table_wavelength_max = 655.0
EOF
}
seed_keywords() { # seed_keywords NAME PEAKS-COMMAND [SED-SCRIPT-FOR-VELMORA.TOML]
    {
        keywords | sed "${3:-}"
        separator
        eval "$2"
    } >"$corpus/$1"
}
csv() { # the first frames of the example as a CSV peak list
    echo "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr"
    head -n 41 "$example/peaks.txt" | awk '{ printf "%s,%s,0.002,0.01,0.001,100,50\n", $1, $2 }'
}

# Refusals of impossible sizes (a medium polynomial of degree 2^31 - 1) are memory failures by
# design: they may ask for 16 GiB, which the sanitizer's allocator is let to refuse.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus-$target
    mkdir -p "$corpus"
    case $target in
    inputs)
        seed_inputs droplet-two-frames "head -n 41 $example/peaks.txt"
        seed_inputs droplet-whole "cat $example/peaks.txt"
        seed_inputs droplet-stored-table "head -n 41 $example/peaks.txt" "14s/.*/1, 595, 655/"
        seed_inputs droplet-known "head -n 41 $example/peaks-exact.txt" "17s/.*/1/"
        seed_inputs droplet-reduced "head -n 41 $example/peaks.txt" "6s/.*/1/"
        ;;
    keywords)
        seed_keywords droplet-two-frames "head -n 41 $example/peaks.txt"
        seed_keywords droplet-auto "head -n 41 $example/peaks.txt" 's/^\(radius\|ri\|dispersion\)_step = .*/\1_step = "auto"/'
        seed_keywords droplet-stored-table "head -n 41 $example/peaks.txt" 's/^mode_table = .*/mode_table = "load"/'
        seed_keywords droplet-reduced "head -n 41 $example/peaks.txt" 's/^reduced_search = .*/reduced_search = true/'
        seed_keywords droplet-csv csv
        seed_keywords droplet-unit-comment "head -n 41 $example/peaks.txt" 's/ # nm/ # µm, "quoted"/'
        ;;
    *)
        echo "fuzz_inputs: no fuzz target $target (inputs, keywords)" >&2
        exit 2
        ;;
    esac
    echo "fuzz_inputs: fuzz_$target for $seconds s"
    build-fuzz/fuzz_"$target" "$corpus" -timeout=5 -max_total_time="$seconds" -max_len=16384 \
        -rss_limit_mb=4096 -malloc_limit_mb=32768 -print_final_stats=1 -artifact_prefix=build-fuzz/"$target"- \
        2>&1 | tee build-fuzz/fuzz-"$target".log |
        grep -E "^(#[0-9]+ *(DONE|INITED)|Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|ALARM|Test unit written)" || true
    grep -q -E "^Done [0-9]+ runs" build-fuzz/fuzz-"$target".log
done
