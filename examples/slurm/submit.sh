#!/usr/bin/env bash
# Run the configuration in DIR as a Slurm job array that shares one stored mode table.
#
#   submit.sh DIR TASKS [sbatch options...]
#
# Submits three jobs, each given the sbatch options (partition, time, --cpus-per-task, ...):
#   1. the table job builds the mode table once and stores it (or, when DIR's configuration
#      loads a stored table, checks that DIR/mode-table.dat is there);
#   2. an array of TASKS tasks, after the table job succeeded, each running its share of the
#      frames against the stored table, with as many threads as Slurm gave it CPUs;
#   3. the merge job, after every task succeeded, joins the pieces in frame order into the
#      results files a single run in DIR writes (and, when the configuration stores the table,
#      puts mode-table.dat into DIR as that run does), then removes the pieces.
# Prints the merge job's id on standard output. The work happens in DIR/velmora-slurm: the
# configuration copies, the table and the pieces (removed by the merge job), and logs/ with the
# console output of every job (kept). A failed task cancels the merge job and leaves everything
# in place for inspection.
#
# The velmora program is $VELMORA when set, otherwise the velmora found on PATH.
#
# The configuration is read from the legacy files parameters.in and advanced.in. A job array
# can share a stored table only when advanced.in's line 14 asks for one (jsw 1: build and store
# it; 2: load it): with jsw 0 every run builds its own table, and its mode-number ranges then
# come from the peak list rather than from the table's wavelength range, so pieces run against a
# stored table would not give that run's results. The job folders get copies of the two files in
# which only the first value of advanced.in's line 14 is changed (1 in the table job's copy,
# 2 in the tasks'), and the peak list is reached through a symbolic link under its own name.
set -euo pipefail

program=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

fail() {
    echo "$program: $*" >&2
    exit 2
}

# Read a legacy parameter file by its line syntax: label lines are skipped whole; a value group
# begins on a new line, skips lines holding only blanks, may continue over several lines, and
# ignores the rest of its last line; values are separated by blanks, tabs or one comma; a file
# name ends at a blank, tab, comma or slash unless quoted with apostrophes or quotation marks.
# The layout lists the file's items in order: L a label line, a comma-separated list of I
# (integer), R (real) and T (text) for a value group, M for the medium's ks+1 coefficients.
# Prints one line per value: item number, value number, line, column, length, value (tabs
# between); a fault ends with "error<TAB>message".
read_legacy() {
    awk -v layout="$2" '
    function fault(message) { print "error\t" message; exit 1 }
    function nextline() {
        if ((getline text < FILENAME_) <= 0) return 0
        sub(/\r$/, "", text)
        lineno++
        return 1
    }
    # Position pos at the next value, reading further lines as needed.
    function seek(item) {
        while (1) {
            while (pos <= length(text) && substr(text, pos, 1) ~ /[ \t]/) pos++
            if (pos <= length(text)) return
            if (!nextline()) fault("ends before the values of line " item " are read")
            pos = 1
        }
    }
    function value(kind, item,    c, start, v, q) {
        seek(item)
        start = pos
        c = substr(text, pos, 1)
        if (c == "," || c == "/") fault("line " lineno ": an empty value or a slash is not supported")
        if (kind == "T" && (c == "\047" || c == "\"")) {
            q = c; pos++; v = ""
            while (1) {
                if (pos > length(text)) fault("line " lineno ": the quoted name has no closing " q)
                c = substr(text, pos, 1)
                if (c == q) {
                    if (substr(text, pos + 1, 1) == q) { v = v q; pos += 2; continue }
                    pos++; break
                }
                v = v c; pos++
            }
        } else {
            while (pos <= length(text) && substr(text, pos, 1) !~ /[ \t,\/]/) pos++
            v = substr(text, start, pos - start)
        }
        vstart = start; vlength = pos - start
        # One separator: blanks, or a comma with blanks around it.
        while (pos <= length(text) && substr(text, pos, 1) ~ /[ \t]/) pos++
        if (substr(text, pos, 1) == ",") pos++
        if (kind == "I" && v !~ /^[+-]?[0-9]+$/) fault("line " lineno ": \047" v "\047 is not an integer")
        if (kind == "R" && v !~ /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([EeDd][+-]?[0-9]+)?$/)
            fault("line " lineno ": \047" v "\047 is not a real number")
        if (kind == "T") {
            v = substr(v, 1, 100)
            sub(/ +$/, "", v)
        }
        return v
    }
    BEGIN {
        FILENAME_ = ARGV[1]; ARGC = 1
        if ((getline probe < FILENAME_) < 0) fault("cannot be read")
        close(FILENAME_)
        n = split(layout, items, " ")
        lineno = 0; ks = -1
        for (i = 1; i <= n; i++) {
            if (!nextline()) fault("ends before line " i)
            pos = 1
            if (items[i] == "L") continue
            if (items[i] == "M") {
                if (ks < 0) fault("has no medium degree before its coefficients")
                m = ks + 1; for (j = 1; j <= m; j++) kinds[j] = "R"
            } else {
                m = split(items[i], kinds, ",")
            }
            for (j = 1; j <= m; j++) {
                v = value(kinds[j], i)
                print i "\t" j "\t" lineno "\t" vstart "\t" vlength "\t" v
                if (kinds[j] == "I") last_integer = v + 0
            }
            if (m == 1 && kinds[1] == "I") ks = last_integer
        }
    }' "$1"
}

# The value at item $2, value $3 of the read_legacy output in $1 (field $4: 3 line, 4 column,
# 5 length, 6 value).
legacy_field() {
    awk -F '\t' -v item="$2" -v k="$3" -v f="${4:-6}" '$1 == item && $2 == k { print $f; exit }' <<<"$1"
}

# The integer written as $1 (a sign, leading zeros), as the shell's arithmetic reads it.
integer() {
    awk -v v="$1" 'BEGIN { printf "%d\n", v + 0 }'
}

# Copy file $1 to $2 with the characters at line $3, columns $4 .. $4+$5-1 replaced by $6; every
# other byte stays as it is.
replace_value() {
    local source=$1 target=$2 line=$3 column=$4 length=$5 text=$6
    {
        head -n $((line - 1)) "$source"
        sed -n "${line}p" "$source" | awk -v c="$column" -v n="$length" -v t="$text" \
            '{ print substr($0, 1, c - 1) t substr($0, c + n) }'
        tail -n +$((line + 1)) "$source"
    } >"$target"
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
"$velmora" --version >/dev/null 2>&1 ||
    fail "$velmora does not answer --version: it is too old for 'velmora run' and 'velmora merge'"

# The configuration.
if [[ -f $dir/velmora.toml ]]; then
    [[ -f $dir/parameters.in ]] &&
        fail "$dir holds both velmora.toml and parameters.in: keep the one to use"
    fail "$dir/velmora.toml: this script reads the legacy parameters.in and advanced.in only"
fi
[[ -f $dir/parameters.in ]] || fail "$dir has no parameters.in"
parameters=$(read_legacy "$dir/parameters.in" \
    "L L T T L I,I,I L L R,R,R R,R,R R,R,R L I,I L I R L L I M L L I") ||
    fail "$dir/parameters.in: $(awk -F '\t' '$1 == "error" { print $2 }' <<<"$parameters")"
peaklist=$(legacy_field "$parameters" 3 1)
base=$(legacy_field "$parameters" 4 1)
sframe=$(legacy_field "$parameters" 6 1)
fframe=$(legacy_field "$parameters" 6 2)
iframe=$(legacy_field "$parameters" 6 3)
adv=$(legacy_field "$parameters" 23 1)
[[ -n $peaklist ]] || fail "$dir/parameters.in: line 3 names no peak list"
[[ -n $base ]] || fail "$dir/parameters.in: line 4 gives no base name for the results"

share="a job array shares one stored mode table: set jsw on advanced.in's line 14 to 1 (build and store mode-table.dat, with the table's wavelength range after it) or 2 (load an existing mode-table.dat)"
[[ $(integer "$adv") == 1 ]] ||
    fail "$dir/parameters.in: line 23: advanced.in is not read, so every run builds its own mode table; $share, and this value to 1"
[[ -f $dir/advanced.in ]] || fail "$dir/parameters.in asks for advanced.in, which is missing"
advanced=$(read_legacy "$dir/advanced.in" "L L L L L I R R L L I L L I,R,R L L I L L I") ||
    fail "$dir/advanced.in: $(awk -F '\t' '$1 == "error" { print $2 }' <<<"$advanced")"
jsw=$(integer "$(legacy_field "$advanced" 14 1)")
case $jsw in
1) ;;
2) [[ -s $dir/mode-table.dat ]] ||
    fail "$dir/advanced.in: line 14: jsw 2 loads the stored table, but $dir/mode-table.dat is missing or empty" ;;
*) fail "$dir/advanced.in: line 14: jsw $jsw builds the mode table in every run; $share" ;;
esac

# The frames of the run: sframe to the final frame in steps of iframe, as a counted loop.
case $peaklist in
/*) peakpath=$peaklist ;;
*) peakpath=$dir/$peaklist ;;
esac
[[ -f $peakpath ]] || fail "$dir/parameters.in: line 3: the peak list $peakpath does not exist"
lastframe=$(awk '
    { sub(/\r$/, ""); if ($0 ~ /[^ \t]/) last = $0 }
    END {
        sub(/^[ \t]+/, "", last); split(last, f, /[ \t,]+/); v = f[1]; gsub(/[dD]/, "e", v)
        if (v !~ /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/) exit 1
        print int(v + 0)
    }' "$peakpath") || fail "$peakpath: its last line has no frame number"
((lastframe >= 1)) || fail "$peakpath: its last frame number is $lastframe"
sframe=$(integer "$sframe")
fframe=$(integer "$fframe")
iframe=$(integer "$iframe")
((iframe != 0)) || fail "$dir/parameters.in: line 6: the frame step is 0"
finalframe=$fframe
((finalframe == -1)) && finalframe=$lastframe
if ((iframe > 0 && finalframe < sframe || iframe < 0 && finalframe > sframe)); then
    fail "$dir/parameters.in: line 6: frames $sframe to $finalframe in steps of $iframe select no frame"
fi
count=$(((finalframe - sframe) / iframe + 1))
if ((tasks > count)); then
    echo "$program: the run has $count frames: submitting as many tasks, not $tasks" >&2
    tasks=$count
fi

jobdir=$dir/velmora-slurm
if [[ -e $jobdir/frames || -e $jobdir/table || -e $jobdir/tasks ]]; then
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
made+=("$jobdir/table" "$jobdir/tasks" "$jobdir/frames")
# Results go to subfolders, apart from the link to the peak list.
mkdir -p "$jobdir/table/results" "$jobdir/tasks/pieces"

# The configuration copies, with the peak list reached from the job folders.
jswline=$(legacy_field "$advanced" 14 1 3)
jswcolumn=$(legacy_field "$advanced" 14 1 4)
jswlength=$(legacy_field "$advanced" 14 1 5)
peakline=$(legacy_field "$parameters" 3 1 3)
peakcolumn=$(legacy_field "$parameters" 3 1 4)
peaklength=$(legacy_field "$parameters" 3 1 5)
peaktarget=$(readlink -f "$peakpath")
for copy in table tasks; do
    folder=$jobdir/$copy
    case $copy in
    table) replace_value "$dir/advanced.in" "$folder/advanced.in" "$jswline" "$jswcolumn" "$jswlength" 1 ;;
    tasks) replace_value "$dir/advanced.in" "$folder/advanced.in" "$jswline" "$jswcolumn" "$jswlength" 2 ;;
    esac
    case /$peaklist/ in
    //*) cp "$dir/parameters.in" "$folder/parameters.in" ;;
    */../* | /parameters.in/ | /advanced.in/ | /velmora.toml/ | /mode-table* | /results/* | /pieces/*)
        # A name that leads out of the folder, or to a file of the job folder, is replaced by
        # the peak list's full path.
        quoted="'${peaktarget//\'/\'\'}'"
        ((${#quoted} <= 100)) ||
            fail "$dir/parameters.in: line 3: the peak list's full path is too long for a copy of parameters.in"
        replace_value "$dir/parameters.in" "$folder/parameters.in" "$peakline" "$peakcolumn" "$peaklength" "$quoted"
        ;;
    *)
        cp "$dir/parameters.in" "$folder/parameters.in"
        mkdir -p "$(dirname "$folder/$peaklist")"
        ln -s "$peaktarget" "$folder/$peaklist"
        ;;
    esac
done
# The share of each task: consecutive passes of the frame loop, as equal in number as can be.
for ((t = 0; t < tasks; t++)); do
    a=$((t * count / tasks))
    b=$(((t + 1) * count / tasks - 1))
    echo "$((sframe + a * iframe)):$((sframe + b * iframe)):$iframe"
done >"$jobdir/frames"

# The table job selects no frame: a first frame after the final one, unless the peak list has a
# single frame, which it then runs.
if ((lastframe >= 2)); then
    noframes=2:1
else
    noframes=1:1
fi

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
table_mode=build
((jsw == 2)) && table_mode=check
submit table --job-name=velmora-table --output="$jobdir/logs/table-%j.out" \
    "$here/velmora-table.sbatch" "$velmora" "$jobdir" "$table_mode" "$noframes" ||
    fail "sbatch refused the table job"
submit array --job-name=velmora-frames --array="1-$tasks" \
    --dependency="afterok:$table" --kill-on-invalid-dep=yes --output="$jobdir/logs/task-%A_%a.out" \
    "$here/velmora-task.sbatch" "$velmora" "$jobdir" ||
    fail "sbatch refused the array of $tasks tasks"
submit final --job-name=velmora-merge \
    --dependency="afterok:$array" --kill-on-invalid-dep=yes --output="$jobdir/logs/merge-%j.out" \
    "$here/velmora-merge.sbatch" "$velmora" "$jobdir" "$base" "$jsw" ||
    fail "sbatch refused the merge job"
trap - EXIT

echo "$program: $count frames, $tasks tasks: table job $table, array $array, merge job $final; logs in $jobdir/logs" >&2
echo "$final"
