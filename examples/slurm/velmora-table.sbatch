#!/usr/bin/env bash
# The table job of submit.sh: builds the mode table once for the whole array and stores it in
# JOBDIR/table, or, when the configuration loads a stored table, checks that it is in DIR (the
# folder above JOBDIR); then links the table files (mode-table*) into JOBDIR/tasks for the tasks.
#
#   velmora-table.sbatch VELMORA JOBDIR build|check NOFRAMES
#
# The build runs the job folder's copy of the configuration (jsw 1) on the frame selection
# NOFRAMES, which selects no frame, with one thread per CPU that Slurm gave the job.
set -uo pipefail

velmora=$1 jobdir=$2 mode=$3 noframes=$4
dir=$(dirname "$jobdir")
threads=${SLURM_CPUS_PER_TASK:-1}

case $mode in
build)
    echo "velmora-table: building the mode table on $(hostname), --threads $threads"
    "$velmora" run "$jobdir/table" --frames "$noframes" --output "$jobdir/table/results/table" --quiet --threads "$threads"
    status=$?
    # Exit status 3 (frames without a valid result) can only concern the single frame that a
    # one-frame peak list makes this job run; the table is stored before any frame.
    if ((status != 0 && status != 3)); then
        echo "velmora-table: velmora failed with exit status $status; the tasks will not run" >&2
        exit "$status"
    fi
    source=$jobdir/table
    link=../table
    ;;
check)
    source=$dir
    link=$dir
    ;;
*)
    echo "velmora-table: unknown mode '$mode'" >&2
    exit 2
    ;;
esac
if [[ ! -s $source/mode-table.dat ]]; then
    echo "velmora-table: the stored table $source/mode-table.dat is missing or empty; the tasks will not run" >&2
    exit 2
fi
for file in "$source"/mode-table*; do
    ln -sfn "$link/$(basename "$file")" "$jobdir/tasks/$(basename "$file")" || exit 2
done
echo "velmora-table: the tasks load the stored table $source/mode-table.dat"
