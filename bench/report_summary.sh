#!/usr/bin/env bash
# How fast sorvik_report reads a journal, and what memory it takes: a journal of RECORDS run
# records (1,000,000 by default, from report_journal.py) through `summary`, ROUNDS times.
# Prints figures; asserts nothing. The rate per CPU second is the one to read on a machine that
# other work shares, where the wall-clock rate says as much about the neighbours.
#
#   bench/report_summary.sh            uses the Release build in build/
#   BUILD_DIR=... RECORDS=1000000 ROUNDS=3 bench/report_summary.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
records=${RECORDS:-1000000}
rounds=${ROUNDS:-3}

build_targets sorvik_report
journal=$work/journal.jsonl
python3 "$here/report_journal.py" "$top" "$journal" "$records"
bytes=$(stat -c %s "$journal")
lines=$(wc -l <"$journal")
echo "journal: $records run records, $lines lines, $bytes bytes"

for ((round = 1; round <= rounds; round++)); do
  # GNU time: elapsed seconds, user and system CPU seconds, peak resident set in KiB.
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$build/sorvik_report" summary "$journal" \
    >"$work/summary.txt"
  read -r wall user system peak_kib <"$work/time"
  python3 - "$bytes" "$wall" "$user" "$system" "$peak_kib" "$round" <<'PY'
import sys
size, wall, user, system, peak, round_ = (float(v) for v in sys.argv[1:])
cpu = user + system
print(f"round {int(round_)}: {wall:.2f} s wall, {cpu:.2f} s CPU; "
      f"{size / 1e6 / wall:.0f} MB/s wall, {size / 1e6 / cpu:.0f} MB/s per CPU second; "
      f"peak memory {peak / 1024:.1f} MiB")
PY
done
echo "summary: $(grep "^Instances: " "$work/summary.txt")"

# Memory must follow the instances, not the runs: a tenth of the journal, same instances.
python3 "$here/report_journal.py" "$top" "$work/small.jsonl" $((records / 10))
/usr/bin/time -f "%M" -o "$work/time_small" "$build/sorvik_report" summary "$work/small.jsonl" \
  >/dev/null
echo "peak memory with a tenth of the records: $(awk '{printf "%.1f", $1 / 1024}' \
  "$work/time_small") MiB"
