#!/usr/bin/env bash
# Run the configuration in DIR as a Slurm job array that shares one stored mode table.
#
#   submit.sh DIR TASKS [sbatch options...]
#
# Submits these jobs, each given the sbatch options (partition, time, --cpus-per-task, ...):
#   1. for a configuration that stores or loads its mode table, the table job builds the table
#      once and stores it in the configuration's mode-table file, as a single run in DIR does (or
#      loads the stored table and proves it);
#   2. an array of TASKS tasks, after the table job succeeded, each running its share of the
#      frames with as many threads as Slurm gave it CPUs: against the stored table, or, for a
#      configuration that builds its table for the run (mode_table = "build", as velmora init
#      writes it), building the very table a single run builds (its mode-number ranges come from
#      the whole peak list, whatever the frames), so that every task pays the table's build;
#   3. the merge job, after every task succeeded, joins the pieces in frame order into the
#      results files a single run in DIR writes, then removes the pieces.
# Prints the merge job's id on standard output. The work happens in DIR/velmora-slurm: the
# frames of each task, the pieces (removed by the merge job), and logs/ with the console output
# of every job (kept). A failed task cancels the merge job and leaves the pieces for inspection.
#
# The velmora program is $VELMORA when set, otherwise the velmora found on PATH. The script
# reads no configuration file itself, but for one word: velmora answers what it needs (--show,
# --list-frames), for velmora.toml and the legacy files alike, and the jobs run DIR's
# configuration as it is, with --mode-table choosing how each one gets the table. A velmora.toml
# with a [spectra] section, whose run finds the peaks of spectra itself, is refused: its pieces
# would each find the peaks again, and the found peaks are not joined; find them first with
# velmora peaks and give the peak list instead.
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

# A keyword configuration that finds its peaks in spectra (its [spectra] section) finds them in
# one run: its pieces cannot share them out.
if [[ -f $dir/velmora.toml ]] && grep -Eq '^[[:space:]]*\[[[:space:]]*spectra[[:space:]]*[].]' "$dir/velmora.toml"; then
    fail "the configuration in $dir finds the peaks of spectra itself ([spectra] in velmora.toml), which a" \
        "job array cannot share out among its tasks: find the peaks first (velmora peaks SPECTRA --output" \
        "$dir/peaks.csv), name that list in [files] (peak_list = \"peaks.csv\"), remove the [spectra] section" \
        "and submit again"
fi

# What the run is: velmora reads and checks the configuration, and says why it refuses one.
ask() {
    "$velmora" run "$dir" "$@" ||
        fail "velmora refuses the configuration in $dir (its message is above): mend it and submit again"
}
# store or load: the table job makes the stored table the tasks load; build: each task builds it.
mode=$(ask --show mode-table)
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
after=()
taskmode=load
if [[ $mode == build ]]; then
    taskmode=build
else
    submit table --job-name=velmora-table --output="$jobdir/logs/table-%j.out" \
        "$here/velmora-table.sbatch" "$velmora" "$dir" "$mode" "$noframes" ||
        fail "sbatch refused the table job"
    after=(--dependency="afterok:$table" --kill-on-invalid-dep=yes)
fi
submit array --job-name=velmora-frames --array="1-$tasks" \
    "${after[@]}" --output="$jobdir/logs/task-%A_%a.out" \
    "$here/velmora-task.sbatch" "$velmora" "$dir" "$taskmode" ||
    fail "sbatch refused the array of $tasks tasks"
submit final --job-name=velmora-merge \
    --dependency="afterok:$array" --kill-on-invalid-dep=yes --output="$jobdir/logs/merge-%j.out" \
    "$here/velmora-merge.sbatch" "$velmora" "$dir" "$base" ||
    fail "sbatch refused the merge job"
trap - EXIT

if [[ -n $table ]]; then
    jobs="table job $table, array $array"
else
    jobs="array $array (each task builds the mode table, as a single run does)"
fi
echo "$program: $count frames, $tasks tasks: $jobs, merge job $final; logs in $jobdir/logs" >&2
echo "$final"
