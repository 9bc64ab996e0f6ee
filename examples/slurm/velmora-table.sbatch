#!/usr/bin/env bash
# The table job of submit.sh: with MODE store, builds the mode table once for the whole array and
# stores it in the configuration's mode-table file, as a single run in DIR does; with MODE load,
# loads the stored table and proves it, so that no task starts against a table that does not fit.
#
#   velmora-table.sbatch VELMORA DIR store|load NOFRAMES
#
# The run analyses the frame selection NOFRAMES, which selects no frame, with one thread per CPU
# that Slurm gave the job; its (empty) results go to DIR/velmora-slurm/table.
set -uo pipefail

velmora=$1 dir=$2 mode=$3 noframes=$4
jobdir=$dir/velmora-slurm
threads=${SLURM_CPUS_PER_TASK:-1}

case $mode in
store) echo "velmora-table: building and storing the mode table on $(hostname), --threads $threads" ;;
load) echo "velmora-table: loading and proving the stored mode table on $(hostname), --threads $threads" ;;
*)
    echo "velmora-table: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
mkdir -p "$jobdir/table" || exit 2
"$velmora" run "$dir" --mode-table "$mode" --frames "$noframes" --output "$jobdir/table/table" \
    --quiet --threads "$threads"
status=$?
rm -rf "$jobdir/table"
# Exit status 3 (frames without a valid result) can only concern the single frame that a
# one-frame peak list makes this job run; the table is stored before any frame.
if ((status != 0 && status != 3)); then
    echo "velmora-table: velmora failed with exit status $status; the tasks will not run" >&2
    exit "$status"
fi
echo "velmora-table: the tasks load the stored table"
