#!/usr/bin/env bash
# Whole runs of velmora against those of an earlier commit, side by side in one session: the bundled
# example and the synthetic 200-frame case (bench/data/synthetic200), each run REPEAT times in turn
# by the earlier program and by this build on 1 thread and on every core; a one-frame run of the
# example on 1 thread and on every core, by both programs, also with half the cores kept busy; and
# the table builds and frame loops of bench/threads.cpp, compiled once against each commit's
# library. Prints the median wall times and the ratios, and checks the results of both programs
# with tools/compare_results.py: assignments and statuses identical, fitted values within 1e-9
# relative (or 1e-6 of their standard deviation), what derives from them within the same bound.
#
#     tools/bench-against-commit.sh COMMIT [REPEAT]      (from the top of the source tree, after a build)
set -euo pipefail
commit=${1:?usage: tools/bench-against-commit.sh COMMIT [REPEAT]}
repeat=${2:-5}
top=$(pwd)
new=$top/build/velmora
[ -x "$new" ] || { echo "bench-against-commit: build velmora first ($new)" >&2; exit 2; }
work=$(mktemp -d)
busy=()
cleanup() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    git -C "$top" worktree remove --force "$work/old" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

git -C "$top" worktree add --detach "$work/old" "$commit" >/dev/null 2>&1
# The benchmark source of this tree, built against the earlier library as well.
# Where that source no longer compiles against the earlier library (its interfaces changed), the
# earlier commit's own benchmark source is built instead, and only the benchmarks both sources
# hold are compared.
cp "$top/bench/threads.cpp" "$work/old/bench/threads.cpp"
cmake -S "$work/old" -B "$work/old/build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$work/old/build" --target velmora -j 8 >/dev/null
if ! cmake --build "$work/old/build" --target bench_threads -j 8 >/dev/null 2>&1; then
    echo "bench-against-commit: this tree's bench/threads.cpp does not build against $commit; its own does"
    git -C "$work/old" checkout -- bench/threads.cpp
    cmake --build "$work/old/build" --target bench_threads -j 8 >/dev/null
fi
old=$work/old/build/velmora
[ -x "$top/build/bench_threads" ] || cmake --build "$top/build" --target bench_threads -j 8 >/dev/null

# seconds of one run of $2 (environment in $3, arguments in $4) in a fresh copy of case folder $1
onerun() {
    local dir=$work/run
    rm -rf "$dir"; cp -r "$1" "$dir"; rm -f "$dir"/*-IndexAndRadius.txt
    local start end
    start=$(date +%s.%N)
    (cd "$dir" && env $3 "$2" $4 >/dev/null)
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for case in examples/droplet bench/data/synthetic200; do
    frames=$(awk 'NF {f=$1} END {print int(f)}' "$top/$case/$(sed -n 3p "$top/$case/parameters.in")")
    : > "$work/old.t"; : > "$work/oldall.t"; : > "$work/one.t"; : > "$work/all.t"
    for ((i = 0; i < repeat; ++i)); do
        onerun "$top/$case" "$old" "VELMORA_THREADS=1" "" >> "$work/old.t"
        onerun "$top/$case" "$new" "VELMORA_THREADS=1" "" >> "$work/one.t"
        onerun "$top/$case" "$old" "" "" >> "$work/oldall.t"
        onerun "$top/$case" "$new" "" "" >> "$work/all.t"
    done
    for who in old new; do
        rm -rf "$work/$who-res"; cp -r "$top/$case" "$work/$who-res"
        (cd "$work/$who-res" && { [ $who = old ] && "$old" || "$new"; } >/dev/null)
    done
    base=$(sed -n 4p "$top/$case/parameters.in" | tr -d '\r')
    check=$(python3 "$top/tools/compare_results.py" "$work/old-res/$base" "$work/new-res/$base") && verdict="within bounds" || verdict="BEYOND BOUNDS"
    o=$(median < "$work/old.t"); oa=$(median < "$work/oldall.t"); a=$(median < "$work/one.t"); b=$(median < "$work/all.t")
    printf '%s (%d frames): 1 thread earlier %.3f s, this build %.3f s (%.2fx); all %d cores earlier %.3f s, this build %.3f s (%.2fx); results %s\n' \
        "$case" "$frames" "$o" "$a" "$(echo "$o / $a" | bc -l)" "$(nproc)" "$oa" "$b" "$(echo "$oa / $b" | bc -l)" "$verdict"
    printf '    %s\n' "$check"
done

# One frame of the example, its table included, on 1 thread and on every core; then again with half
# the cores kept busy.
onefigures() {
    local label=$1
    for who in old new; do
        local bin=$old; [ $who = new ] && bin=$new
        : > "$work/1.t"; : > "$work/all.t"
        for ((i = 0; i < repeat * 3; ++i)); do
            onerun "$top/examples/droplet" "$bin" "VELMORA_THREADS=1" "run . --frames 1:1" >> "$work/1.t"
            onerun "$top/examples/droplet" "$bin" "" "run . --frames 1:1" >> "$work/all.t"
        done
        local s=$(median < "$work/1.t") m=$(median < "$work/all.t")
        printf 'one-frame run%s, %s: 1 thread %.4f s, all cores %.4f s (%.2fx the 1-thread time)\n' \
            "$label" "$who" "$s" "$m" "$(echo "$m / $s" | bc -l)"
    done
}
onefigures ""
for ((k = 0; k < $(nproc) / 2; ++k)); do
    bash -c 'while :; do :; done' &
    busy+=($!)
done
onefigures " with $(( $(nproc) / 2 )) cores busy"
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
busy=()

# The table builds and the frame loops, the same benchmark source against each commit's library,
# alternated.
# (One filter at a time: the CSV report wants the same counters in every benchmark it lists.)
for who in old new new old; do
    bench=$work/old/build/bench_threads; [ $who = new ] && bench=$top/build/bench_threads
    for filter in 'TableBuild' 'Frames/(1|8|0)/'; do
        "$bench" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
            awk -F, -v who=$who 'NR > 1 && $1 !~ /^"?name/ {gsub(/"/, "", $1); print who, $1, $3}' >> "$work/bench.t"
    done
done
awk '{sum[$2 " " $1] += $3; n[$2 " " $1]++; names[$2] = 1}
     END {for (b in names) {if (!n[b " old"] || !n[b " new"]) continue;
          o = sum[b " old"] / n[b " old"]; w = sum[b " new"] / n[b " new"];
          printf "%-40s earlier %9.3f ms, this build %9.3f ms (%.2fx)\n", b, o, w, o / w}}' "$work/bench.t" | sort
