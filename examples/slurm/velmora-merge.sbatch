#!/usr/bin/env bash
# The merge job of submit.sh, run once every task has succeeded: joins the pieces in frame order
# into the results files of DIR's configuration (base name BASE, a path as velmora run --show
# output prints it), then removes the job folder's work, keeping its logs.
#
#   velmora-merge.sbatch VELMORA DIR BASE
set -uo pipefail

velmora=$1 dir=$2 base=$3
jobdir=$dir/velmora-slurm
count=$(wc -l <"$jobdir/frames")
pieces=()
for ((task = 1; task <= count; task++)); do
    pieces+=("$(printf '%s/pieces/piece-%0*d' "$jobdir" "${#count}" "$task")")
done

echo "velmora-merge: joining $count pieces into $base"
"$velmora" merge "$base" "${pieces[@]}"
status=$?
if ((status != 0)); then
    echo "velmora-merge: velmora merge failed with exit status $status; the pieces stay in $jobdir/pieces" >&2
    exit "$status"
fi
incomplete=$(cd "$jobdir/pieces" && ls -- *.incomplete 2>/dev/null | sed 's/\.incomplete$//')
if [[ -n $incomplete ]]; then
    echo "velmora-merge: some frames have no valid result (in" $incomplete")"
fi
rm -rf "$jobdir/pieces" "$jobdir/frames"
echo "velmora-merge: done; the console output of every job is in $jobdir/logs"
