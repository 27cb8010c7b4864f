#!/usr/bin/env bash
# How fast a journal is read back: resuming from it and sorvik_report go through the same
# reader. A journal of RECORDS run records (200,000 by default, from report_journal.py) is read
# by a benchmark resuming one run from it and by `sorvik_report summary`, in interleaved rounds.
# With BASELINE_BUILD set to another Release build folder (an older commit's, say), its two
# programs are timed beside these. Prints figures; asserts nothing.
#
#   bench/journal_read.sh              uses the Release build in build/
#   BUILD_DIR=... RECORDS=200000 ROUNDS=5 BASELINE_BUILD=/tmp/old/build bench/journal_read.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
records=${RECORDS:-200000}
rounds=${ROUNDS:-5}

build_targets bench_programs sorvik_report
journal=$work/journal.jsonl
python3 "$here/report_journal.py" "$top" "$journal" "$records"
empty_instances "$work/root" 1
echo "journal: $records run records, $(wc -l <"$journal") lines, $(stat -c %s "$journal") bytes"
echo "machine: $(nproc) CPUs online, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The benchmark appends three lines to the journal each round; against its size that is nothing.
groups=()
add_commands() {
  local label=$1 dir=$2
  [ ${#groups[@]} -eq 0 ] || groups+=(---)
  groups+=("$label: resume" -- env SORVIK_JOURNAL="$journal" SORVIK_RESUME=1
    "$dir/bench/bench_harness_at_root" "$work/root" --bin "$build/bench/bench_stub_solver"
    --time-limit 1 --jobs 1)
  groups+=(--- "$label: report" -- "$dir/sorvik_report" summary "$journal")
}
add_commands "this build" "$build"
if [ -n "${BASELINE_BUILD:-}" ]; then
  cmake --build "$BASELINE_BUILD" --target bench_programs sorvik_report >/dev/null
  add_commands "baseline" "$(realpath "$BASELINE_BUILD")"
fi
echo "reading it whole ($rounds interleaved rounds; median, least, peak memory):"
python3 "$here/measure.py" "$rounds" "${groups[@]}" | awk -F'\t' '
  { printf "  %-24s %6.3f s   %6.3f s   %5.1f MiB\n", $1, $2, $3, $4 / 1024 }'
