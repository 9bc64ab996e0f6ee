#!/usr/bin/env bash
# A private single-node Slurm cluster, run as the caller's own processes, for testing batch scripts.
#
#   cluster.sh start DIR            create DIR and start munged, slurmctld and slurmd there
#   cluster.sh env DIR              print the shell lines that point the Slurm commands at it
#   cluster.sh wait DIR JOB SECS    wait until job JOB has ended; print its state; 0 if COMPLETED
#   cluster.sh stop DIR             cancel its jobs and end every process it started, by pid
#
# Everything lives in DIR: its own munge key, socket, seed, pid and log files, its own slurm.conf
# (free ports on 127.0.0.1, the node's real CPU count and memory, process tracking without
# cgroups), and its state, spool and log folders. Nothing under /etc/slurm or /etc/munge, and no
# system munge socket, is read or written. The daemons are started with VELMORA_TEST_SLURM=DIR in
# their environment, so that `stop` can tell them from other processes before it ends a recorded
# pid, and can also find and end job steps whose daemon has already died. `stop` is safe to call
# after a failed or partial `start`.
set -uo pipefail

program=$(basename "$0")

fail() {
    echo "$program: $*" >&2
    exit 1
}

usage() {
    cat >&2 <<EOF
usage: $program start DIR | env DIR | wait DIR JOB SECONDS | stop DIR
EOF
    exit 2
}

# The Slurm settings in the environment, which would point the client commands elsewhere when the
# caller runs inside a job of another cluster (SBATCH_PARTITION, SLURM_CLUSTERS, ...).
slurm_variables() {
    compgen -e | grep -E '^(SLURM|SBATCH|SALLOC|SRUN|SQUEUE|SINFO|SCONTROL|SCANCEL|SACCT)_' || true
}

client_environment() {
    local var
    for var in $(slurm_variables); do
        unset "$var"
    done
    export SLURM_CONF="$dir/slurm.conf"
}

# A process counts as alive while it exists and is not a zombie: a daemon whose parent was the
# starting shell is reparented to init, and a zombie left there still answers `kill -0`.
alive() {
    local stat
    [[ -r /proc/$1/stat ]] || return 1
    stat=$(cat 2>/dev/null </proc/"$1"/stat) || return 1
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]]
}

# Whether process $1 belongs to the cluster at $dir: a daemon started with the marker; a job's
# own process, which carries the cluster's SLURM_CONF and a job id; or a job step, whose
# environment slurmstepd overwrites with its title but which keeps the slurmd log open.
ours() {
    local env fd
    env=$(tr 2>/dev/null '\0' '\n' </proc/"$1"/environ) || return 1
    grep -qxF "VELMORA_TEST_SLURM=$dir" <<<"$env" && return 0
    grep -qxF "SLURM_CONF=$dir/slurm.conf" <<<"$env" && grep -q '^SLURM_JOB_ID=' <<<"$env" && return 0
    [[ $(readlink /proc/"$1"/exe 2>/dev/null) == */slurmstepd* ]] || return 1
    for fd in /proc/"$1"/fd/*; do
        [[ $(readlink "$fd" 2>/dev/null) == "$dir"/* ]] && return 0
    done
    return 1
}

# End the processes given, by pid: TERM, up to $grace seconds, then KILL.
end_processes() {
    local grace=$1 pid left i
    shift
    (($#)) || return 0
    kill -TERM "$@" 2>/dev/null
    for ((i = 0; i < grace * 10; i++)); do
        left=0
        for pid in "$@"; do
            alive "$pid" && left=1
        done
        ((left)) || return 0
        sleep 0.1
    done
    for pid in "$@"; do
        alive "$pid" && kill -KILL "$pid" 2>/dev/null
    done
    sleep 0.2
    return 0
}

# The pid recorded for daemon $1, if that process is still alive and still ours.
daemon_pid() {
    local pid
    [[ -f $dir/pid/$1 ]] || return 1
    pid=$(<"$dir/pid/$1")
    [[ $pid =~ ^[0-9]+$ ]] && alive "$pid" && ours "$pid" || return 1
    echo "$pid"
}

# Every live process of the cluster except this script and its ancestors.
stray_processes() {
    local pid self=() p=$$
    while [[ $p =~ ^[0-9]+$ ]] && ((p > 1)); do
        self+=("$p")
        p=$(awk '{ sub(/.*\) /, ""); print $2 }' /proc/"$p"/stat 2>/dev/null)
    done
    for pid in /proc/[0-9]*; do
        pid=${pid#/proc/}
        [[ " ${self[*]} " == *" $pid "* ]] && continue
        alive "$pid" && ours "$pid" && echo "$pid"
    done
}

# Start daemon $1 in the background with the marker, its output in log/$1.out, its pid recorded.
launch() {
    local name=$1 var unset=()
    shift
    for var in $(slurm_variables); do
        unset+=(-u "$var")
    done
    env "${unset[@]}" VELMORA_TEST_SLURM="$dir" "$@" </dev/null >"$dir/log/$name.out" 2>&1 &
    echo $! >"$dir/pid/$name"
}

show_log() {
    local file
    for file in "$@"; do
        [[ -s $file ]] || continue
        echo "--- last lines of $file" >&2
        tail -n 15 "$file" >&2
    done
}

# Two free TCP ports below the kernel's range for outgoing connections.
free_ports() {
    local low used port found=()
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
    ((low > 12000)) || low=32768
    used=$(ss -Htan 2>/dev/null | awk '{ n = split($4, a, ":"); print a[n] }')
    while ((${#found[@]} < 2)); do
        port=$((10000 + RANDOM % (low - 10000)))
        grep -qx "$port" <<<"$used" && continue
        [[ " ${found[*]} " == *" $port "* ]] && continue
        # Without ss, a port that accepts a connection is taken.
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
        found+=("$port")
    done
    echo "${found[@]}"
}

start_munge() {
    mkdir -p "$dir/munge"
    # munged insists that every folder on the way to its socket can be entered by everyone.
    chmod 755 "$dir" "$dir/munge"
    if command -v mungekey >/dev/null; then
        mungekey --create --bits=1024 --keyfile="$dir/munge/munge.key" >"$dir/log/mungekey.out" 2>&1 ||
            { show_log "$dir/log/mungekey.out"; fail "mungekey could not create $dir/munge/munge.key"; }
    else
        dd if=/dev/urandom of="$dir/munge/munge.key" bs=128 count=1 status=none ||
            fail "could not write $dir/munge/munge.key"
    fi
    chmod 600 "$dir/munge/munge.key"

    local socket=$dir/munge/socket force i
    # A unix socket's path holds at most 107 bytes.
    ((${#socket} < 100)) || fail "the munge socket path $socket is too long: use a shorter DIR"
    # munged refuses folders that others may write to (a group-writable home, say) unless forced;
    # the key and socket here are private to this cluster, so forcing is then safe.
    for force in "" --force; do
        launch munged munged --foreground $force --socket="$socket" --key-file="$dir/munge/munge.key" \
            --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
            --seed-file="$dir/munge/munged.seed"
        for ((i = 0; i < 100; i++)); do
            if munge --socket="$socket" --no-input 2>/dev/null | unmunge --socket="$socket" >/dev/null 2>&1; then
                [[ -n $force ]] && echo "$program: munged runs with --force (insecure folder permissions)"
                return 0
            fi
            alive "$(<"$dir/pid/munged")" || break
            sleep 0.1
        done
        if alive "$(<"$dir/pid/munged")"; then
            show_log "$dir/munge/munged.log" "$dir/log/munged.out"
            fail "munged started but answers no credential request on $socket"
        fi
        if [[ -n $force ]] || ! grep -qiE 'insecure|permission' "$dir/log/munged.out" "$dir/munge/munged.log" 2>/dev/null; then
            break
        fi
    done
    show_log "$dir/munge/munged.log" "$dir/log/munged.out"
    fail "munged did not start"
}

write_config() {
    local node cpus sockets cores threads memory ctld_port slurmd_port
    node=$(hostname -s) || fail "the host has no name"
    # The node's own view of its hardware, so that slurmd registers without a mismatch.
    local hardware
    hardware=$(slurmd -C 2>/dev/null | head -n 1)
    cpus=$(grep -oP '(?<=CPUs=)[0-9]+' <<<"$hardware" || nproc)
    sockets=$(grep -oP '(?<=SocketsPerBoard=)[0-9]+' <<<"$hardware" || echo 1)
    cores=$(grep -oP '(?<=CoresPerSocket=)[0-9]+' <<<"$hardware" || echo "$cpus")
    threads=$(grep -oP '(?<=ThreadsPerCore=)[0-9]+' <<<"$hardware" || echo 1)
    memory=$(grep -oP '(?<=RealMemory=)[0-9]+' <<<"$hardware" ||
        awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
    # A little below the real memory, which drifts, so that the node is never drained for it.
    memory=$((memory * 95 / 100))
    read -r ctld_port slurmd_port <<<"$(free_ports)"
    : >"$dir/plugstack.conf"
    cat >"$dir/slurm.conf" <<EOF
# Private single-node cluster made by $program; everything it uses lives in this folder.
ClusterName=private
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
PlugStackConfig=$dir/plugstack.conf
MailProg=/bin/true
# No cgroups: jobs are tracked through the process tree and run without task confinement.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
# Every finished job is also recorded here, so its state can be read after the controller forgets it.
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/log/jobs.log
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
KillWait=5
MinJobAge=600
# A job whose dependency is met starts at once rather than at the next scheduling pass.
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
NodeName=$node NodeHostname=$node NodeAddr=127.0.0.1 CPUs=$cpus Sockets=$sockets CoresPerSocket=$cores ThreadsPerCore=$threads RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
    echo "$node"
}

# The exit trap of a start that failed: end whatever it started.
abandon_start() {
    local status=$?
    ((status)) && stop >/dev/null 2>&1
    exit "$status"
}

start() {
    local begin=$SECONDS node state i
    [[ -e $dir && -n $(ls -A "$dir" 2>/dev/null) ]] && fail "$dir exists and is not empty"
    for i in munged slurmctld slurmd munge unmunge sinfo scontrol; do
        command -v "$i" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$i" >/dev/null ||
            fail "$i is not installed (Debian: munge slurmctld slurmd slurm-client)"
    done
    PATH=$PATH:/usr/sbin:/sbin
    mkdir -p "$dir" || fail "cannot create $dir"
    dir=$(cd "$dir" && pwd -P)
    mkdir -p "$dir"/{log,pid,run,state,spool}
    # From here on a failure stops whatever was started.
    trap 'abandon_start' EXIT

    start_munge
    node=$(write_config) || exit 1
    client_environment

    launch slurmctld slurmctld -D -f "$dir/slurm.conf"
    for ((i = 0; i < 200; i++)); do
        timeout 5 scontrol ping 2>/dev/null | grep -q 'is UP' && break
        alive "$(<"$dir/pid/slurmctld")" || break
        sleep 0.1
    done
    if ! timeout 5 scontrol ping 2>/dev/null | grep -q 'is UP'; then
        show_log "$dir/log/slurmctld.log" "$dir/log/slurmctld.out"
        alive "$(<"$dir/pid/slurmctld")" || fail "slurmctld ended at start-up"
        fail "slurmctld does not answer after 20 s"
    fi

    launch slurmd slurmd -D -f "$dir/slurm.conf" -N "$node"
    for ((i = 0; i < 300; i++)); do
        state=$(timeout 5 sinfo -h -n "$node" -o %T 2>/dev/null)
        [[ $state == idle ]] && break
        alive "$(<"$dir/pid/slurmd")" || break
        sleep 0.1
    done
    if [[ $state != idle ]]; then
        show_log "$dir/log/slurmd.log" "$dir/log/slurmd.out" "$dir/log/slurmctld.log"
        alive "$(<"$dir/pid/slurmd")" || fail "slurmd ended at start-up"
        fail "node $node is ${state:-unknown} instead of idle after 30 s"
    fi
    trap - EXIT
    echo "$program: private Slurm cluster up in $((SECONDS - begin)) s in $dir (node $node, $(grep -oP '(?<=CPUs=)[0-9]+' "$dir/slurm.conf") CPUs)"
}

stop() {
    local pid jobs name strays
    [[ -d $dir ]] || fail "$dir does not exist"
    dir=$(cd "$dir" && pwd -P)
    PATH=$PATH:/usr/sbin:/sbin
    # Jobs first, while the controller can still cancel them and their steps end cleanly.
    if pid=$(daemon_pid slurmctld) && [[ -f $dir/slurm.conf ]]; then
        (
            client_environment
            jobs=$(timeout 10 squeue -h -o %A 2>/dev/null | sort -u)
            if [[ -n $jobs ]]; then
                timeout 10 scancel $jobs 2>/dev/null
                for ((i = 0; i < 100; i++)); do
                    [[ -z $(timeout 5 squeue -h -o %A 2>/dev/null) ]] && break
                    sleep 0.1
                done
            fi
        )
    fi
    for name in slurmd slurmctld; do
        pid=$(daemon_pid "$name") && end_processes 10 "$pid"
    done
    # Job steps and job processes left behind by a daemon that died or was killed.
    strays=$(stray_processes | grep -vxF "$(cat "$dir/pid/munged" 2>/dev/null)")
    # slurmstepd ignores TERM: it is killed after the grace time.
    [[ -n $strays ]] && end_processes 2 $strays
    pid=$(daemon_pid munged) && end_processes 5 "$pid"
    strays=$(stray_processes)
    if [[ -n $strays ]]; then
        fail "processes of the cluster in $dir survived: $(echo $strays)"
    fi
    return 0
}

# Wait until job $1 has ended, for at most $2 seconds; print its final state.
wait_job() {
    local job=$1 limit=$2 begin=$SECONDS state
    [[ $job =~ ^[0-9]+$ ]] || fail "bad job id '$job'"
    [[ $limit =~ ^[0-9]+$ ]] || fail "bad time limit '$limit'"
    client_environment
    while :; do
        state=$(timeout 10 scontrol -o show job "$job" 2>/dev/null | grep -oP '(?<=JobState=)[A-Z_]+' | head -n 1)
        # The controller forgets a job some minutes after its end; the completion log keeps it.
        [[ -z $state ]] &&
            state=$(grep -P "^JobId=$job " "$dir/log/jobs.log" 2>/dev/null | grep -oP '(?<=JobState=)[A-Z_]+' | tail -n 1)
        case $state in
        PENDING | RUNNING | CONFIGURING | COMPLETING | SUSPENDED | REQUEUED | RESIZING | "") ;;
        *) break ;;
        esac
        if ((SECONDS - begin >= limit)); then
            echo "${state:-UNKNOWN}"
            echo "$program: job $job has not ended after $limit s" >&2
            return 1
        fi
        sleep 0.5
    done
    echo "$state"
    [[ $state == COMPLETED ]]
}

(($# >= 2)) || usage
command=$1
dir=$2
case $command in
start)
    (($# == 2)) || usage
    start
    ;;
stop)
    (($# == 2)) || usage
    stop
    ;;
env)
    (($# == 2)) || usage
    [[ -f $dir/slurm.conf ]] || fail "no private cluster in $dir"
    dir=$(cd "$dir" && pwd -P)
    for var in $(slurm_variables); do
        echo "unset $var"
    done
    printf 'export SLURM_CONF=%q\n' "$dir/slurm.conf"
    ;;
wait)
    (($# == 4)) || usage
    [[ -f $dir/slurm.conf ]] || fail "no private cluster in $dir"
    dir=$(cd "$dir" && pwd -P)
    wait_job "$3" "$4"
    ;;
*) usage ;;
esac
