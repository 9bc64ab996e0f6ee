#!/usr/bin/env bash
# The merge job of submit.sh, run once every task has succeeded: joins the pieces in frame order
# into the results files of DIR's configuration (base name BASE, relative to DIR), puts a table
# that the run stores (jsw 1: the files mode-table*) into DIR as a single run does, and removes
# the job folder's work, keeping its logs.
#
#   velmora-merge.sbatch VELMORA JOBDIR BASE JSW
set -uo pipefail

velmora=$1 jobdir=$2 base=$3 jsw=$4
dir=$(dirname "$jobdir")
count=$(wc -l <"$jobdir/frames")
pieces=()
for ((task = 1; task <= count; task++)); do
    pieces+=("$(printf '%s/tasks/pieces/piece-%0*d' "$jobdir" "${#count}" "$task")")
done

cd "$dir" || exit 2
echo "velmora-merge: joining $count pieces into $base in $dir"
"$velmora" merge "$base" "${pieces[@]}"
status=$?
if ((status != 0)); then
    echo "velmora-merge: velmora merge failed with exit status $status; the pieces stay in $jobdir/tasks/pieces" >&2
    exit "$status"
fi
if ((jsw == 1)); then
    mv -f "$jobdir"/table/mode-table* "$dir"/ || exit 2
fi
incomplete=$(cd "$jobdir/tasks/pieces" && ls -- *.incomplete 2>/dev/null | sed 's/\.incomplete$//')
if [[ -n $incomplete ]]; then
    echo "velmora-merge: some frames have no valid result (in" $incomplete")"
fi
rm -rf "$jobdir/table" "$jobdir/tasks" "$jobdir/frames"
echo "velmora-merge: done; the console output of every job is in $jobdir/logs"
