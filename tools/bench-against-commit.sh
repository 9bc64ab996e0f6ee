#!/usr/bin/env bash
# Whole runs of velmora against those of an earlier commit, side by side in one session: the bundled
# example and the synthetic 200-frame case (bench/data/synthetic200), each run REPEAT times in turn
# by the earlier program and by this build on 1 thread and on every core. Prints the median wall
# time of each and the ratios, and checks that the legacy results files are identical (the tables
# and the stored table's description are new).
#
#     tools/bench-against-commit.sh COMMIT [REPEAT]      (from the top of the source tree, after a build)
set -euo pipefail
commit=${1:?usage: tools/bench-against-commit.sh COMMIT [REPEAT]}
repeat=${2:-5}
top=$(pwd)
new=$top/build/velmora
[ -x "$new" ] || { echo "bench-against-commit: build velmora first ($new)" >&2; exit 2; }
work=$(mktemp -d)
trap 'git -C "$top" worktree remove --force "$work/old" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

git -C "$top" worktree add --detach "$work/old" "$commit" >/dev/null 2>&1
cmake -S "$work/old" -B "$work/old/build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$work/old/build" --target velmora -j "$(nproc)" >/dev/null
old=$work/old/build/velmora

# seconds of one run of $2 (environment in $3) in a fresh copy of case folder $1
onerun() {
    local dir=$work/run
    rm -rf "$dir"; cp -r "$1" "$dir"; rm -f "$dir"/*-IndexAndRadius.txt
    local start end
    start=$(date +%s.%N)
    (cd "$dir" && env $3 "$2" >/dev/null)
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for case in examples/droplet bench/data/synthetic200; do
    frames=$(awk 'NF {f=$1} END {print int(f)}' "$top/$case/$(sed -n 3p "$top/$case/parameters.in")")
    : > "$work/old.t"; : > "$work/one.t"; : > "$work/all.t"
    for ((i = 0; i < repeat; ++i)); do
        onerun "$top/$case" "$old" "" >> "$work/old.t"
        onerun "$top/$case" "$new" "VELMORA_THREADS=1" >> "$work/one.t"
        onerun "$top/$case" "$new" "" >> "$work/all.t"
    done
    # identical results
    for who in old new; do
        rm -rf "$work/$who-res"; cp -r "$top/$case" "$work/$who-res"
        (cd "$work/$who-res" && { [ $who = old ] && "$old" || "$new"; } >/dev/null)
    done
    same=$(diff -r -q -x '*.dat' -x '*.info' -x '*.csv' "$work/old-res" "$work/new-res" >/dev/null && echo identical || echo DIFFERENT)
    o=$(median < "$work/old.t"); a=$(median < "$work/one.t"); b=$(median < "$work/all.t")
    printf '%s (%d frames): earlier %.3f s, this build 1 thread %.3f s (%.2fx), all %d cores %.3f s (%.2fx over 1 thread); results %s\n' \
        "$case" "$frames" "$o" "$a" "$(echo "$o / $a" | bc -l)" "$(nproc)" "$b" "$(echo "$a / $b" | bc -l)" "$same"
done
