#!/usr/bin/env bash
# Tests of the cluster scripts of examples/slurm. The chain and submit tests run on a real Slurm: a
# private single-node cluster (cluster.sh beside this file) is started in a temporary folder, used,
# and stopped again, by pid, however the test ends.
#
#   slurm_test.sh split VELMORA    submit.sh with sbatch stood in for: the frames of each task,
#                                  the jobs of a stored and of a built table, the refusals
#   slurm_test.sh chain            an array with dependencies: a first job, three tasks after it,
#                                  a final job that checks their files; and the same chain with a
#                                  failing task, whose final job must never run
#   slurm_test.sh submit VELMORA   examples/slurm/submit.sh on the bundled example, as 4 tasks
#                                  building and storing the table, as 3 tasks loading it, and
#                                  converted to velmora.toml as 2 tasks; and on the configuration
#                                  velmora init writes (the table built by every task) as 3 tasks;
#                                  each compared byte for byte with a single run; exits 77
#                                  (skipped) while VELMORA has no command line
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
cluster=$here/cluster.sh
job_limit=120
# The whole test ends by itself well within ctest's time limit, so that its own clean-up runs:
# `timeout` sends it TERM, which the trap below turns into a normal exit.
if [[ -z ${VELMORA_SLURM_TEST_TIMED:-} ]]; then
    export VELMORA_SLURM_TEST_TIMED=1
    exec timeout --kill-after=60 240 "$0" "$@"
fi

failures=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-slurm-test.XXXXXX") || exit 1
# munged wants every folder on the way to its socket open to all.
chmod 711 "$work"
started=0
finish() {
    local status=$?
    trap - EXIT INT TERM HUP
    ((status == 143)) && echo "slurm_test: ended by its time limit"
    if ((started)); then
        "$cluster" stop "$work/cluster" || status=1
    fi
    if ((status == 0 || status == 77)); then
        rm -rf "$work"
    else
        for log in "$work"/cluster/log/slurmctld.log "$work"/cluster/log/slurmd.log; do
            [[ -s $log ]] && { echo "--- last lines of $log"; tail -n 20 "$log"; }
        done
        echo "slurm_test: the test's files stay in $work"
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

start_cluster() {
    "$cluster" start "$work/cluster" || exit 1
    started=1
    eval "$("$cluster" env "$work/cluster")"
}

# Submit with sbatch; print the job id.
submit() {
    local id
    id=$(sbatch --parsable "$@") || return 1
    echo "${id%%;*}"
}

chain() {
    local out=$work/out first array final state
    mkdir -p "$out"
    cat >"$work/first.sh" <<'EOF'
#!/bin/sh
echo first >"$1/first"
EOF
    cat >"$work/task.sh" <<'EOF'
#!/bin/sh
[ -f "$1/first" ] || exit 1
[ "$SLURM_ARRAY_TASK_ID" = "$2" ] && exit 1
echo "$SLURM_ARRAY_TASK_ID $SLURM_CPUS_PER_TASK" >"$1/task-$SLURM_ARRAY_TASK_ID"
EOF
    cat >"$work/final.sh" <<'EOF'
#!/bin/sh
for t in 1 2 3; do
    [ "$(cat "$1/task-$t")" = "$t 2" ] || exit 1
done
echo done >"$1/final"
EOF
    # The whole chain; no task fails (task 0 does not exist).
    first=$(submit -o "$out/first.out" "$work/first.sh" "$out")
    array=$(submit -o "$out/task-%a.out" --array=1-3 --cpus-per-task=2 \
        --dependency="afterok:$first" --kill-on-invalid-dep=yes "$work/task.sh" "$out" 0)
    final=$(submit -o "$out/final.out" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
        "$work/final.sh" "$out")
    check "three jobs submitted" test -n "$first" -a -n "$array" -a -n "$final"
    state=$("$cluster" wait "$work/cluster" "$final" "$job_limit")
    check "the final job completed (state $state)" test "$state" = COMPLETED
    check "the final job found the tasks' files" test -f "$out/final"

    # Task 2 fails: the final job is cancelled without running, the other tasks' files stay.
    local failed=$work/failed
    mkdir -p "$failed"
    first=$(submit -o "$failed/first.out" "$work/first.sh" "$failed")
    array=$(submit -o "$failed/task-%a.out" --array=1-3 --cpus-per-task=2 \
        --dependency="afterok:$first" --kill-on-invalid-dep=yes "$work/task.sh" "$failed" 2)
    final=$(submit -o "$failed/final.out" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
        "$work/final.sh" "$failed")
    state=$("$cluster" wait "$work/cluster" "$final" "$job_limit")
    check "after a failed task the final job is cancelled (state $state)" test "$state" = CANCELLED
    check "the final job did not run" test ! -e "$failed/final" -a ! -e "$failed/final.out"
    check "the other tasks' files stay" test -f "$failed/task-1" -a -f "$failed/task-3"
}

# The first value of advanced.in's line 14 (jsw) in folder $1 set to $2.
set_jsw() {
    awk -v jsw="$2" 'NR == 14 { sub(/^[ \t]*[0-9]+/, jsw) } { print }' "$1/advanced.in" >"$1/advanced.in.new" &&
        mv "$1/advanced.in.new" "$1/advanced.in" &&
        awk -v jsw="$2" 'NR == 14 && $0 ~ "^" jsw "[ ,]" { found = 1 } END { exit !found }' "$1/advanced.in"
}

# Whether folder $1 holds the same files as folder $2, byte for byte, apart from the job folder.
same_files() {
    local file ok=0
    diff <(list_files "$1") <(list_files "$2") || return 1
    for file in "$1"/*; do
        [[ ${file##*/} == velmora-slurm ]] && continue
        cmp "$file" "$2/${file##*/}" || ok=1
    done
    return $ok
}

list_files() {
    local file
    for file in "$1"/*; do
        [[ ${file##*/} == velmora-slurm ]] || echo "${file##*/}"
    done
}

# velmora $1 run in folder $2, its console output kept beside the folder.
single_run() {
    "$1" run "$2" --quiet >"$2.out" 2>&1
}

submit_example() {
    local velmora=$1 final state
    if ! "$velmora" --version >/dev/null 2>&1; then
        echo "slurm_test: skipped: $velmora has no command line yet ('--version' fails)"
        exit 77
    fi
    velmora=$(cd "$(dirname "$velmora")" && pwd)/$(basename "$velmora")
    cp -r "$source_dir/examples/droplet" "$work/single"
    rm -f "$work"/single/droplet*.txt "$work/single/mode-table.dat"
    check "jsw set to 1 in the single run's copy" set_jsw "$work/single" 1 || exit 1
    cp -r "$work/single" "$work/example"
    check "the single run" single_run "$velmora" "$work/single"

    start_cluster
    # Build and store the table, four tasks.
    final=$(VELMORA=$velmora "$source_dir/examples/slurm/submit.sh" "$work/example" 4)
    check "submit.sh printed the merge job's id ($final)" test -n "$final"
    state=$("$cluster" wait "$work/cluster" "$final" "$job_limit")
    check "the merge job completed (state $state)" test "$state" = COMPLETED
    check "the joined results equal the single run's, table included" same_files "$work/single" "$work/example"
    check "only the logs stay in the job folder" test "$(ls "$work/example/velmora-slurm")" = logs

    # Load the stored table, three tasks.
    set_jsw "$work/single" 2 && set_jsw "$work/example" 2
    check "the single run loading the table" single_run "$velmora" "$work/single"
    joined_as_single "$velmora" "a loaded table" "$work/single" "$work/example" 3

    # The keyword file: the example converted, storing the table with the legacy table range.
    local format
    for format in single keywords; do
        cp -r "$source_dir/examples/droplet" "$work/$format-toml"
        rm -f "$work/$format-toml"/droplet*.txt "$work/$format-toml/mode-table.dat"
        "$velmora" convert "$work/$format-toml" >/dev/null &&
            rm "$work/$format-toml/parameters.in" "$work/$format-toml/advanced.in" &&
            sed -i 's/^mode_table = "build"$/mode_table = "store"/' "$work/$format-toml/velmora.toml"
    done
    check "the converted example stores the table with its wavelength range" \
        grep -q '^mode_table_wavelength_min = 595' "$work/keywords-toml/velmora.toml"
    check "the single run of velmora.toml" single_run "$velmora" "$work/single-toml"
    joined_as_single "$velmora" "velmora.toml (table included)" "$work/single-toml" "$work/keywords-toml" 2

    # The configuration velmora init writes, which builds its table for the run: each task builds
    # the table the single run builds.
    for format in single-init init; do
        "$velmora" init "$work/$format" >/dev/null && cp "$source_dir/examples/droplet/peaks.txt" "$work/$format"
    done
    check "the single run of velmora init's configuration" single_run "$velmora" "$work/single-init"
    joined_as_single "$velmora" "a table built by every task" "$work/single-init" "$work/init" 3
}

# submit.sh (velmora $1) on folder $4 as $5 tasks, waited for: its merge job completes, and the
# joined results ($2 names the case) are the files of the single run in folder $3, byte for byte.
joined_as_single() {
    local velmora=$1 what=$2 single=$3 dir=$4 tasks=$5 final state
    final=$(VELMORA=$velmora "$source_dir/examples/slurm/submit.sh" "$dir" "$tasks")
    state=$("$cluster" wait "$work/cluster" "$final" "$job_limit")
    check "the merge job of $what completed (state $state)" test "$state" = COMPLETED
    check "the joined results of $what equal the single run's" same_files "$single" "$dir"
}

# submit.sh without a cluster: sbatch is stood in for by a script that records its arguments, so
# that the frames given to each task, the configuration copies and the refusals can be checked.
split() {
    local velmora=$1 bin=$work/bin dir=$work/run out
    velmora=$(cd "$(dirname "$velmora")" && pwd)/$(basename "$velmora")
    mkdir -p "$bin"
    cat >"$bin/sbatch" <<'END'
#!/bin/sh
n=$(($(cat "$SBATCH_RECORD.count" 2>/dev/null || echo 100) + 1))
echo "$n" >"$SBATCH_RECORD.count"
echo "$*" >>"$SBATCH_RECORD"
echo "$n"
END
    ln -s "$velmora" "$bin/velmora"
    printf '#!/bin/sh\n' >"$bin/scancel"
    chmod +x "$bin/sbatch" "$bin/scancel"
    export SBATCH_RECORD=$work/sbatch.log

    # Frame line of parameters.in, TASKS, the frames file expected (one line per task).
    local cases=(
        "1, -1, 1|4|1:7:1 8:15:1 16:22:1 23:30:1"
        "2, 29, 3|3|2:8:3 11:17:3 20:29:3"
        "30, 1, -1|4|30:24:-1 23:16:-1 15:9:-1 8:1:-1"
        "5, 5, 1|4|5:5:1"
        "1, 30, 1|1|1:30:1"
    )
    local entry frames tasks expected
    for entry in "${cases[@]}"; do
        IFS='|' read -r frames tasks expected <<<"$entry"
        rm -rf "$dir" "$SBATCH_RECORD" "$SBATCH_RECORD.count"
        cp -r "$source_dir/examples/droplet" "$dir"
        set_jsw "$dir" 1
        set_line "$dir/parameters.in" 6 "$frames"
        # Line ends as written on another system, which the copies must keep.
        sed -i 's/$/\r/' "$dir/advanced.in"
        out=$(PATH=$bin:$PATH VELMORA=velmora "$source_dir/examples/slurm/submit.sh" "$dir" "$tasks" --time=5 2>/dev/null)
        check "frames $frames in $tasks tasks: $expected" \
            test "$out" = 103 -a "$(tr '\n' ' ' <"$dir/velmora-slurm/frames" 2>/dev/null)" = "$expected "
    done

    # The three jobs: the user's options first, then the array after the table job and the merge
    # job after the array.
    check "the table job" grep -q \
        "^--parsable --time=5 --chdir=$dir --job-name=velmora-table .*/velmora-table.sbatch .* $dir store 2:1\$" "$SBATCH_RECORD"
    check "the array after the table job" grep -q \
        "^--parsable --time=5 --chdir=$dir --job-name=velmora-frames --array=1-1 --dependency=afterok:101 --kill-on-invalid-dep=yes .*/velmora-task.sbatch .* $dir load\$" \
        "$SBATCH_RECORD"
    check "the merge job after the array" grep -q \
        "^--parsable --time=5 --chdir=$dir --job-name=velmora-merge --dependency=afterok:102 --kill-on-invalid-dep=yes .*/velmora-merge.sbatch .* $dir $dir/droplet\$" \
        "$SBATCH_RECORD"
    check "no configuration copies in the job folder" test "$(ls "$dir/velmora-slurm")" = "$(printf 'frames\nlogs\npieces')"

    # A configuration that loads its table gives the table job that mode.
    rm -rf "$dir/velmora-slurm" "$SBATCH_RECORD" "$SBATCH_RECORD.count"
    set_jsw "$dir" 2
    PATH=$bin:$PATH VELMORA=velmora "$source_dir/examples/slurm/submit.sh" "$dir" 2 >/dev/null 2>&1
    check "the table job of a configuration that loads the table" grep -q "/velmora-table.sbatch .* $dir load 2:1\$" \
        "$SBATCH_RECORD"
    set_jsw "$dir" 1

    # A configuration that builds its table for the run, as velmora init writes it: no table job,
    # the array at once with each task building the table, the merge job after it.
    local built=$work/built
    rm -rf "$built" "$SBATCH_RECORD" "$SBATCH_RECORD.count"
    PATH=$bin:$PATH "$velmora" init "$built" >/dev/null
    cp "$source_dir/examples/droplet/peaks.txt" "$built"
    out=$(PATH=$bin:$PATH VELMORA=velmora "$source_dir/examples/slurm/submit.sh" "$built" 3 --time=5 2>/dev/null)
    check "a configuration that builds its table: two jobs, the merge job $out" \
        test "$out" = 102 -a "$(wc -l <"$SBATCH_RECORD")" = 2
    check "... the array at once, each task building the table" grep -q \
        "^--parsable --time=5 --chdir=$built --job-name=velmora-frames --array=1-3 --output=.*/velmora-task.sbatch .* $built build\$" \
        "$SBATCH_RECORD"
    check "... the merge job after the array" grep -q \
        "^--parsable --time=5 --chdir=$built --job-name=velmora-merge --dependency=afterok:101 --kill-on-invalid-dep=yes .*/velmora-merge.sbatch .* $built $built/results\$" \
        "$SBATCH_RECORD"

    # Refusals, each with its reason, submitting nothing.
    refused "a second submission while the first one's work is there" "remove it to submit again" "$dir"
    rm -rf "$dir/velmora-slurm"
    set_line "$dir/parameters.in" 6 "3, 2, 1"
    refused "a frame range that selects no frame" "selection of the configuration in $dir holds no frame" "$dir"
    set_line "$dir/parameters.in" 6 "1, -1, 1"
    rm -rf "$built/velmora-slurm"
    printf '\n[spectra]\n' >>"$built/velmora.toml"
    refused "a configuration that finds the peaks of spectra" "finds the peaks of spectra itself ([spectra] in velmora.toml)" "$built"
    refused "... saying what to give instead" 'name that list in [files] (peak_list = "peaks.csv"), remove the [spectra] section' "$built"
    set_line "$dir/advanced.in" 14 "1, 0, 0"
    refused "a stored table without its wavelength range" "advanced.in: line 14: shorter wavelength of the stored table is 0" "$dir"
    set_line "$dir/advanced.in" 14 "1, 595, 655"
    set_line "$dir/parameters.in" 3 "missing.txt"
    refused "a missing peak list" "missing.txt" "$dir"
}

# Line $2 of file $1 replaced by $3.
set_line() {
    awk -v n="$2" -v text="$3" 'NR == n { $0 = text } { print }' "$1" >"$1.new" && mv "$1.new" "$1"
}

# Check that submit.sh refuses folder $3 with exit status 2 and a message holding $2, and submits
# nothing.
refused() {
    local message status
    rm -f "$SBATCH_RECORD"
    message=$(PATH=$work/bin:$PATH VELMORA=velmora "$source_dir/examples/slurm/submit.sh" "$3" 2 2>&1 >/dev/null)
    status=$?
    check "submit.sh refuses $1 ($message)" \
        test "$status" = 2 -a ! -e "$SBATCH_RECORD" -a "${message/"$2"/}" != "$message"
}

case ${1:-} in
split)
    (($# == 2)) || { echo "usage: $0 split VELMORA" >&2; exit 2; }
    split "$2"
    ;;
chain)
    start_cluster
    chain
    ;;
submit)
    (($# == 2)) || { echo "usage: $0 submit VELMORA" >&2; exit 2; }
    submit_example "$2"
    ;;
*)
    echo "usage: $0 split VELMORA | chain | submit VELMORA" >&2
    exit 2
    ;;
esac

((failures == 0)) || { echo "slurm_test: $failures checks failed"; exit 1; }
echo "slurm_test: all checks passed"
