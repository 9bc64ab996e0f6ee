#!/usr/bin/env bash
# One task of the array that submit.sh submits: runs DIR's configuration on the frames given on
# line SLURM_ARRAY_TASK_ID of DIR/velmora-slurm/frames (FIRST:LAST:STEP), with one thread per CPU
# that Slurm gave the task, and writes the results under the base name
# DIR/velmora-slurm/pieces/piece-N. With MODE load it loads the stored mode table; with MODE build
# it builds the table the configuration's single run builds (from the whole peak list).
#
#   velmora-task.sbatch VELMORA DIR load|build
set -uo pipefail

velmora=$1 dir=$2 mode=${3:-load}
case $mode in
load | build) ;;
*)
    echo "velmora-task: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
jobdir=$dir/velmora-slurm
task=${SLURM_ARRAY_TASK_ID:?velmora-task: not run as a task of a job array}
threads=${SLURM_CPUS_PER_TASK:-1}
frames=$(sed -n "${task}p" "$jobdir/frames")
if [[ -z $frames ]]; then
    echo "velmora-task: $jobdir/frames has no line $task" >&2
    exit 2
fi
count=$(wc -l <"$jobdir/frames")
piece=$(printf 'piece-%0*d' "${#count}" "$task")

echo "velmora-task: task $task of $count on $(hostname): frames $frames, --threads $threads, --mode-table $mode"
"$velmora" run "$dir" --mode-table "$mode" --frames "$frames" --output "$jobdir/pieces/$piece" --threads "$threads"
status=$?
case $status in
0) ;;
3)
    # Frames without a valid result are part of the results, as in a single run.
    echo "velmora-task: some of frames $frames have no valid result (exit status 3)"
    : >"$jobdir/pieces/$piece.incomplete"
    status=0
    ;;
*)
    echo "velmora-task: task $task (frames $frames) failed with exit status $status;" \
        "the merge job will not run, and the pieces stay in $jobdir/pieces" >&2
    ;;
esac
exit "$status"
