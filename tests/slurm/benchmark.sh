#!/usr/bin/env bash
# The cost of running the bundled example as a Slurm job array, on a private single-node cluster
# (cluster.sh beside this file), against one run with the same total cores.
#
#   benchmark.sh VELMORA [CORES [REPEATS]]
#
# For CORES total cores (default 4): one run of the example storing its table, started directly
# with --threads CORES, and as one Slurm job; and submit.sh with 1, 2 and 4 tasks of CORES/TASKS CPUs each, timed from
# the submission to the end of the merge job. Also the table alone: built and stored, and loaded
# and proved, as the table job and each task do; and the same submissions of the example building
# its table for the run (jsw 0), each task building it, with the build alone on one core. Prints the median wall time of REPEATS runs
# (default 3) of each, and its ratio to the single run. The cluster is started in a temporary
# folder and stopped again, by pid, however the script ends.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
cluster=$here/cluster.sh
(($# >= 1)) || { echo "usage: $0 VELMORA [CORES [REPEATS]]" >&2; exit 2; }
velmora=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cores=${2:-4}
repeats=${3:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-slurm-bench.XXXXXX") || exit 1
chmod 711 "$work"
started=0
finish() {
    local status=$?
    trap - EXIT INT TERM HUP
    ((started)) && "$cluster" stop "$work/cluster" >/dev/null
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

now() { date +%s.%N; }

# A fresh copy of the example that builds and stores its table (jsw 1), or with $1 0 builds it for
# the run alone (each task of an array then builds it).
fresh() {
    rm -rf "$work/run"
    cp -r "$source_dir/examples/droplet" "$work/run"
    rm -f "$work"/run/droplet*.txt "$work/run/mode-table.dat"
    awk -v jsw="${1:-1}" 'NR == 14 { sub(/^[ \t]*[0-9]+/, jsw) } { print }' "$work/run/advanced.in" \
        >"$work/run/advanced.new" && mv "$work/run/advanced.new" "$work/run/advanced.in"
}

# The median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# Wall time of one direct run: velmora run with the arguments given, on a fresh copy.
direct() {
    local begin
    fresh
    [[ ${1:-} == load ]] && { "$velmora" run "$work/run" --mode-table store --frames 2:1 --quiet >/dev/null || return 1; }
    begin=$(now)
    "$velmora" run "$work/run" --quiet "${@:2}" >/dev/null || return 1
    awk -v a="$begin" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'
}

# Wall time of one submission in $1 tasks (of a configuration with jsw $2, default 1): from
# submit.sh to the end of the merge job (its log's last write).
array() {
    local tasks=$1 begin final state
    fresh "${2:-1}"
    begin=$(now)
    final=$(VELMORA=$velmora "$source_dir/examples/slurm/submit.sh" "$work/run" "$tasks" \
        --cpus-per-task=$((cores / tasks)) 2>/dev/null) || return 1
    state=$("$cluster" wait "$work/cluster" "$final" 120) || { echo "merge job $final: $state" >&2; return 1; }
    awk -v a="$begin" -v b="$(stat -c %.Y "$work"/run/velmora-slurm/logs/merge-*.out)" 'BEGIN { printf "%.3f\n", b - a }'
}

# Wall time of the single run as one Slurm job with all the cores: from sbatch to its log's last
# write, the scheduler's cost for one job.
onejob() {
    local begin job state
    fresh
    begin=$(now)
    job=$(sbatch --parsable --cpus-per-task="$cores" --chdir="$work/run" --output="$work/run/job.out" \
        --wrap "'$velmora' run '$work/run' --quiet --threads $cores; echo end") || return 1
    state=$("$cluster" wait "$work/cluster" "${job%%;*}" 120) || { echo "job $job: $state" >&2; return 1; }
    awk -v a="$begin" -v b="$(stat -c %.Y "$work/run/job.out")" 'BEGIN { printf "%.3f\n", b - a }'
}

measure() {
    local i
    for ((i = 0; i < repeats; i++)); do "$@" || exit 1; done | median
}

"$cluster" start "$work/cluster" >/dev/null || exit 1
started=1
eval "$("$cluster" env "$work/cluster")"

frames=$(fresh && "$velmora" run "$work/run" --list-frames | wc -l)
single=$(measure direct store --threads "$cores")
build=$(measure direct store --frames 2:1 --threads "$cores")
load=$(measure direct load --mode-table load --frames 2:1 --threads 1)
printf 'The bundled example, %d frames, %d cores in all; median wall time of %d runs\n' "$frames" "$cores" "$repeats"
printf '%-44s %9s %9s\n' "" "seconds" "ratio"
row() { awk -v n="$1" -v t="$2" -v s="$single" 'BEGIN { printf "%-44s %9.3f %9.2f\n", n, t, t / s }'; }
row "one run, --threads $cores" "$single"
row "table only: built and stored, --threads $cores" "$build"
row "table only: loaded and proved, --threads 1" "$load"
row "one run as one Slurm job of $cores CPUs" "$(measure onejob)"
for tasks in 1 2 4; do
    ((cores % tasks == 0)) || continue
    row "submit.sh, $tasks task(s) of $((cores / tasks)) CPU(s)" "$(measure array "$tasks")"
done
# A configuration that builds its table for the run: no table job, each task builds the table.
built=$(measure direct "" --mode-table build --frames 2:1 --threads 1)
row "table only: built, --threads 1" "$built"
for tasks in 1 2 4; do
    ((cores % tasks == 0)) || continue
    row "submit.sh, built by each of $tasks task(s)" "$(measure array "$tasks" 0)"
done
