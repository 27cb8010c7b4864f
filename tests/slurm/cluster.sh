#!/usr/bin/env bash
# Starts a one-node Slurm cluster of its own on this machine (munged, slurmctld and slurmd with a
# generated configuration, in a temporary folder, on free ports), runs the given command against
# it (SLURM_CONF and SORVIK_SLURM_WORK, the folder, set; no SLURM_* variable of a surrounding job
# left), and stops the daemons by their pid files whatever happened. An existing Slurm or munge
# installation is neither used nor touched. The test (run.sh) and bench/slurm_overhead.sh use it.
#
#   tests/slurm/cluster.sh COMMAND [ARG...]
#
# Exits 0 with a "skipped: ..." line where it cannot run: not root, or no Slurm packages.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
export PATH=$PATH:/usr/sbin:/sbin

skip() {
  echo "skipped: $*"
  exit 0
}

daemons=(munged slurmctld slurmd)
clients=(munge unmunge salloc sbatch srun squeue scancel scontrol sinfo)
missing_commands() {
  local command
  for command in "${daemons[@]}" "${clients[@]}"; do
    command -v "$command" >/dev/null || echo "$command"
  done
}

if [ "$(id -u)" -ne 0 ]; then
  skip "needs root to start munged, slurmctld and slurmd"
fi
if [ -n "$(missing_commands)" ]; then
  # The setup script installs only what is missing; without it (or without a network) there is
  # nothing to test against.
  bash "$checkout/scripts/setup-debian.sh" >&2 || true
  if [ -n "$(missing_commands)" ]; then
    skip "Slurm or munge is not installed (missing: $(missing_commands | tr '\n' ' ')); bash scripts/setup-debian.sh installs them"
  fi
fi

# Nothing of a surrounding Slurm job may leak into this cluster's commands.
while IFS= read -r name; do
  unset "$name"
done < <(compgen -e | grep '^SLURM_' || true)

work=$(mktemp -d /tmp/sorvik-slurm.XXXXXX)
# munged insists that every folder above its socket can be searched by all.
chmod 0711 "$work"
mkdir -m 0755 "$work/socket"
mkdir -m 0700 "$work/munge" "$work/state" "$work/spool"

# Running, as opposed to gone or a zombie that init has not reaped yet.
is_running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

stop_daemon() {
  local pid_file=$1 pid
  [ -s "$pid_file" ] || return 0
  pid=$(cat "$pid_file")
  is_running "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    is_running "$pid" || return 0
    sleep 0.05
  done
  echo "slurm cluster: $pid_file ($pid) did not stop on SIGTERM, killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$?
  set +e
  if [ -e "$work/slurm.conf" ]; then
    scancel --quiet --full --user=root 2>/dev/null
  fi
  stop_daemon "$work/slurmd.pid"
  stop_daemon "$work/slurmctld.pid"
  stop_daemon "$work/munge/munged.pid"
  if [ "$status" -ne 0 ]; then
    local log
    for log in "$work"/slurmctld.log "$work"/slurmd.log "$work"/munge/munged.log; do
      [ -e "$log" ] || continue
      echo "--- last lines of $log" >&2
      tail -n 20 "$log" >&2
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 0600 "$work/munge/munge.key"
munged --socket="$work/socket/munge.socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed"
munge --socket="$work/socket/munge.socket" --no-input | unmunge --socket="$work/socket/munge.socket" >/dev/null

# The node line as slurmd sees this machine, less RealMemory: memory is not a resource here.
node=$(slurmd -C | head -n 1 | sed -E 's/ RealMemory=[0-9]+//')
controller_port=$(free_port)
node_port=$(free_port)
while [ "$node_port" = "$controller_port" ]; do
  node_port=$(free_port)
done
cat >"$work/slurm.conf" <<EOF
ClusterName=sorvik-test
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/socket/munge.socket
MailProg=/bin/true
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf

slurmctld -i
slurmd
for _ in $(seq 400); do
  if [ "$(sinfo --noheader --format %T 2>/dev/null)" = idle ]; then
    break
  fi
  sleep 0.05
done
if [ "$(sinfo --noheader --format %T 2>/dev/null)" != idle ]; then
  echo "slurm cluster: the node did not become idle:" >&2
  sinfo >&2 || true
  exit 1
fi

SORVIK_SLURM_WORK=$work "$@"
