#!/usr/bin/env bash
# Run the configuration in DIR as a Slurm job array that shares one stored mode table.
#
#   submit.sh DIR TASKS [sbatch options...]
#
# Submits three jobs, each given the sbatch options (partition, time, --cpus-per-task, ...):
#   1. the table job builds the mode table once and stores it in the configuration's mode-table
#      file, as a single run in DIR does (or, when the configuration loads a stored table, loads
#      it and proves it);
#   2. an array of TASKS tasks, after the table job succeeded, each running its share of the
#      frames against the stored table, with as many threads as Slurm gave it CPUs;
#   3. the merge job, after every task succeeded, joins the pieces in frame order into the
#      results files a single run in DIR writes, then removes the pieces.
# Prints the merge job's id on standard output. The work happens in DIR/velmora-slurm: the
# frames of each task, the pieces (removed by the merge job), and logs/ with the console output
# of every job (kept). A failed task cancels the merge job and leaves the pieces for inspection.
#
# The velmora program is $VELMORA when set, otherwise the velmora found on PATH. The script
# reads no configuration file itself: velmora answers what it needs (--show, --list-frames), for
# velmora.toml and the legacy files alike, and the jobs run DIR's configuration as it is, with
# --mode-table choosing how each one gets the table.
#
# A job array can share a stored table only when the configuration stores or loads one: with
# the table built in every run, its mode-number ranges come from the peak list rather than from
# the stored table's wavelength range, so pieces run against a stored table would not give that
# run's results, and such a configuration is refused.
set -euo pipefail

program=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

fail() {
    echo "$program: $*" >&2
    exit 2
}

(($# >= 2)) || {
    echo "usage: $program DIR TASKS [sbatch options...]" >&2
    exit 2
}
dir=$1
tasks=$2
shift 2
sbatch_options=("$@")

[[ -d $dir ]] || fail "$dir is not a folder"
dir=$(cd "$dir" && pwd)
[[ $tasks =~ ^[1-9][0-9]*$ ]] || fail "TASKS must be a positive whole number, not '$tasks'"
command -v sbatch >/dev/null || fail "sbatch is not on PATH: run this on a machine that submits Slurm jobs"

velmora=${VELMORA:-velmora}
velmora_path=$(command -v "$velmora") || fail "$velmora is not on PATH (or set VELMORA to the program)"
velmora=$(readlink -f "$velmora_path")
"$velmora" run --help 2>/dev/null | grep -q -- --list-frames ||
    fail "$velmora does not know 'velmora run --list-frames': it is too old for this script"

# What the run is: velmora reads and checks the configuration, and says why it refuses one.
ask() {
    "$velmora" run "$dir" "$@" ||
        fail "velmora refuses the configuration in $dir (its message is above): mend it and submit again"
}
mode=$(ask --show mode-table)
if [[ $mode == build ]]; then
    fail "the configuration in $dir builds the mode table in every run; a job array shares one stored table." \
        "Set, in velmora.toml, mode_table = \"store\" with mode_table_wavelength_min and mode_table_wavelength_max" \
        "(the vacuum wavelength range of every frame's peaks) in [mode_table]; in the legacy files, jsw 1 with" \
        "those two wavelengths after it on advanced.in's line 14, and the last value of parameters.in 1"
fi
base=$(ask --show output)
frames=()
list=$(ask --list-frames)
[[ -z $list ]] || mapfile -t frames <<<"$list"
count=${#frames[@]}
((count > 0)) || fail "the frame selection of the configuration in $dir holds no frame"
if ((tasks > count)); then
    echo "$program: the run has $count frames: submitting as many tasks, not $tasks" >&2
    tasks=$count
fi
step=1
((count >= 2)) && step=$((frames[1] - frames[0]))
# The table job selects no frame: a first frame after the final one, unless the peak list has a
# single frame, which it then runs.
lastframe=$(ask --list-frames --frames 1:-1 | tail -n 1)
if ((lastframe >= 2)); then
    noframes=2:1
else
    noframes=1:1
fi

jobdir=$dir/velmora-slurm
if [[ -e $jobdir/frames || -e $jobdir/pieces ]]; then
    fail "$jobdir holds the work of a submission that is running or has failed (see its logs): remove it to submit again"
fi

# From here on a failure removes what this submission made and cancels what it submitted.
submitted=()
made=()
cleanup() {
    local status=$?
    if ((status)); then
        ((${#submitted[@]})) && scancel "${submitted[@]}" 2>/dev/null
        ((${#made[@]})) && rm -rf "${made[@]}"
    fi
    exit $status
}
trap cleanup EXIT
[[ -d $jobdir ]] || made+=("$jobdir")
mkdir -p "$jobdir/logs"
made+=("$jobdir/frames" "$jobdir/pieces")
mkdir -p "$jobdir/pieces"
# The share of each task: consecutive frames of the run, as equal in number as can be.
for ((t = 0; t < tasks; t++)); do
    a=$((t * count / tasks))
    b=$(((t + 1) * count / tasks - 1))
    echo "${frames[a]}:${frames[b]}:$step"
done >"$jobdir/frames"

# Submit a job with the user's options first, so that the options set here win; the job id goes
# into the variable named $1.
submit() {
    local name=$1 out
    shift
    out=$(sbatch --parsable "${sbatch_options[@]}" --chdir="$dir" "$@") || return 1
    out=${out%%;*}
    [[ $out =~ ^[0-9]+$ ]] || return 1
    submitted+=("$out")
    printf -v "$name" %s "$out"
}
table='' array='' final=''
submit table --job-name=velmora-table --output="$jobdir/logs/table-%j.out" \
    "$here/velmora-table.sbatch" "$velmora" "$dir" "$mode" "$noframes" ||
    fail "sbatch refused the table job"
submit array --job-name=velmora-frames --array="1-$tasks" \
    --dependency="afterok:$table" --kill-on-invalid-dep=yes --output="$jobdir/logs/task-%A_%a.out" \
    "$here/velmora-task.sbatch" "$velmora" "$dir" ||
    fail "sbatch refused the array of $tasks tasks"
submit final --job-name=velmora-merge \
    --dependency="afterok:$array" --kill-on-invalid-dep=yes --output="$jobdir/logs/merge-%j.out" \
    "$here/velmora-merge.sbatch" "$velmora" "$dir" "$base" ||
    fail "sbatch refused the merge job"
trap - EXIT

echo "$program: $count frames, $tasks tasks: table job $table, array $array, merge job $final; logs in $jobdir/logs" >&2
echo "$final"
