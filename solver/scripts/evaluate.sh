#!/usr/bin/env bash
# Runs dravon over the 56 instances of the 100-task Li & Lim set the way the harness
# does (one process per instance, GES_THREADS=1, stdin from /dev/null) and prints a
# table against the best known solutions. Each result is re-checked here, in Python,
# independently of dravon's own checker.
#
# usage: solver/scripts/evaluate.sh [DATA_DIR]
# environment: TIME_LIMIT (default 10), METHOD (default legacy), JOBS (default 2),
#              SEED_BASE (default 42; instance i of the list gets SEED_BASE + i),
#              DRAVON_BIN (default <project root>/target/release/dravon),
#              INSTANCES (space-separated names, default the 56 of the 100-task set).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${DRAVON_BIN:-$root/target/release/dravon}"
limit="${TIME_LIMIT:-10}"
method="${METHOD:-legacy}"
jobs="${JOBS:-2}"
seed_base="${SEED_BASE:-42}"

data="${1:-}"
if [[ -z "$data" ]]; then
    for candidate in "$root/instances/li-lim" "$root/instances" "$root/../shared/data/li-lim" /work/shared/data/li-lim; do
        if [[ -f "$candidate/bks_all.txt" ]]; then
            data="$candidate"
            break
        fi
    done
fi
if [[ -z "$data" || ! -f "$data/bks_all.txt" ]]; then
    echo "evaluate.sh: no data folder with bks_all.txt found; pass it as the first argument" >&2
    exit 2
fi
if [[ ! -x "$bin" ]]; then
    echo "evaluate.sh: $bin is not an executable; build the project first" >&2
    exit 2
fi

default_names=""
for family in lc1:01:09 lc2:01:08 lr1:01:12 lr2:01:11 lrc1:01:08 lrc2:01:08; do
    IFS=: read -r prefix first last <<<"$family"
    for ((k = 10#$first; k <= 10#$last; k++)); do
        default_names+=" $(printf '%s%02d' "$prefix" "$k")"
    done
done
read -r -a names <<<"${INSTANCES:-$default_names}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for i in "${!names[@]}"; do
    printf '%s %s\n' "${names[$i]}" "$((seed_base + i))"
done >"$work/jobs"

# One instance per call; records exit code and wall time next to the output.
run_one() {
    local name="$1" seed="$2"
    local start end
    start="$(date +%s.%N)"
    set +e
    GES_THREADS=1 "$BIN" "$DATA/$name.txt" "$LIMIT" "$seed" "$METHOD" \
        </dev/null >"$WORK/$name.out" 2>"$WORK/$name.err"
    echo $? >"$WORK/$name.rc"
    set -e
    end="$(date +%s.%N)"
    echo "$start $end" >"$WORK/$name.time"
}
export -f run_one
export BIN="$bin" DATA="$data" LIMIT="$limit" METHOD="$method" WORK="$work"

echo "dravon: $bin, method $method, time limit $limit s, $jobs in parallel, seeds $seed_base+i, data $data" >&2
xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1"' <"$work/jobs"

python3 - "$work" "$data" "$limit" "${names[@]}" <<'PY'
import math
import sys

work, data, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
names = sys.argv[4:]

bks = {}
with open(f"{data}/bks_all.txt") as f:
    next(f)
    for line in f:
        parts = line.split()
        if len(parts) == 3:
            bks[parts[0].lower()] = (int(parts[1]), float(parts[2]))


def read_instance(path):
    with open(path) as f:
        rows = [list(map(int, line.split())) for line in f if line.strip()]
    return rows[0], rows[1:]


def check(header, tasks, routes, reported):
    """Independent feasibility check; returns '' or the first problem found."""
    capacity = header[1]
    dist = lambda a, b: math.sqrt((tasks[a][1] - tasks[b][1]) ** 2 + (tasks[a][2] - tasks[b][2]) ** 2)
    where = {}
    for r, route in enumerate(routes):
        for k, t in enumerate(route):
            if t <= 0 or t >= len(tasks) or t in where:
                return f"task {t} unknown or repeated"
            where[t] = (r, k)
    if len(where) != len(tasks) - 1:
        return "not every task served"
    total = 0.0
    for route in routes:
        time, load, prev = tasks[0][4], 0, 0
        for t in route:
            _, _, _, demand, early, late, service, pickup, delivery = tasks[t]
            if pickup and (where[pickup][0] != where[t][0] or where[pickup][1] > where[t][1]):
                return f"delivery {t} not after its pickup on the same route"
            total += dist(prev, t)
            time = max(early, time + tasks[prev][6] + dist(prev, t))
            load += demand
            if time > late or load > capacity:
                return f"task {t}: time window or capacity"
            prev = t
        total += dist(prev, 0)
        if time + tasks[prev][6] + dist(prev, 0) > tasks[0][5]:
            return "late at depot"
    if abs(total - reported) > 1e-3:
        return f"distance {reported} vs recomputed {total:.4f}"
    return ""


rows, failures = [], []
for name in names:
    rc = open(f"{work}/{name}.rc").read().strip()
    start, end = map(float, open(f"{work}/{name}.time").read().split())
    out = open(f"{work}/{name}.out").read().splitlines()
    vehicles = distance = None
    routes = []
    for line in out:
        if line.startswith("Vehicles:"):
            vehicles = int(line.split()[1])
        elif line.startswith("Distance:"):
            distance = float(line.split()[1])
        elif line.startswith("Route "):
            routes.append([int(x) for x in line.split(":", 1)[1].split()])
    problem = ""
    if rc != "0" or vehicles is None or distance is None:
        problem = f"exit {rc}: " + open(f"{work}/{name}.err").read().strip().replace("\n", " | ")[-200:]
    else:
        header, tasks = read_instance(f"{data}/{name}.txt")
        problem = check(header, tasks, routes, distance)
        if not problem and vehicles != len(routes):
            problem = "vehicle count differs from the route lines"
    if problem:
        failures.append((name, problem))
        rows.append((name, None, None, *bks[name.lower()], None, None, end - start))
        continue
    bv, bd = bks[name.lower()]
    rows.append((name, vehicles, distance, bv, bd, vehicles - bv, 100.0 * (distance - bd) / bd, end - start))

print(f"{'instance':<9} {'veh':>4} {'distance':>11} {'bks_veh':>7} {'bks_dist':>11} {'dVeh':>5} {'dDist%':>8} {'wall_s':>7}")
for name, v, d, bv, bd, dv, dd, wall in rows:
    if v is None:
        print(f"{name:<9} {'FAIL':>4} {'-':>11} {bv:>7} {bd:>11.4f} {'-':>5} {'-':>8} {wall:>7.2f}")
    else:
        print(f"{name:<9} {v:>4} {d:>11.4f} {bv:>7} {bd:>11.4f} {dv:>+5d} {dd:>+8.2f} {wall:>7.2f}")

ok = [r for r in rows if r[1] is not None]
print()
print(f"runs: {len(rows)}, failed or infeasible: {len(failures)}")
for name, problem in failures:
    print(f"  {name}: {problem}")
if ok:
    print(f"average dVeh: {sum(r[5] for r in ok) / len(ok):+.3f}")
    same = [r for r in ok if r[5] == 0]
    if same:
        print(f"average dDist% at equal vehicles: {sum(r[6] for r in same) / len(same):+.3f} over {len(same)} instances")
    print(f"equal vehicles: {len(same)}/{len(ok)}, fewer: {sum(1 for r in ok if r[5] < 0)}, more: {sum(1 for r in ok if r[5] > 0)}")
    print(f"BKS reached (equal vehicles, distance within 0.01): {sum(1 for r in same if r[2] <= r[4] + 0.01)}/{len(ok)}")
    print(f"longest wall time: {max(r[7] for r in rows):.2f} s (limit {limit:g} s)")
    for family in ("lc1", "lc2", "lr1", "lr2", "lrc1", "lrc2"):
        members = [r for r in ok if r[0][:-2] == family]
        if members:
            near = sum(1 for r in members if r[5] < 0 or (r[5] == 0 and r[6] <= 1.0))
            exact = sum(1 for r in members if r[5] < 0 or (r[5] == 0 and r[2] <= r[4] + 0.01))
            print(f"  {family:<5} n={len(members):>2} avg dVeh {sum(r[5] for r in members) / len(members):+.2f}"
                  f"  BKS or within 1% at equal vehicles: {near}/{len(members)}  BKS reached: {exact}/{len(members)}")
sys.exit(1 if failures else 0)
PY
